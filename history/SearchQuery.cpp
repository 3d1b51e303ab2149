#include "history/SearchQuery.h"

namespace kelvo {
namespace {

bool IsSpace(unsigned char c) { return c <= ' ' || c == 0x7f; }

// A letter or digit of any script: every byte of a UTF-8 sequence counts,
// and FTS5's tokenizer decides what the word is.
bool HasWordCharacter(std::string_view term) {
    for (unsigned char c : term)
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80) return true;
    return false;
}

void AppendTerm(std::string& query, std::string_view term, bool prefix) {
    if (!HasWordCharacter(term)) return;
    if (!query.empty()) query += ' ';
    query += '"';
    for (size_t i = 0; i < term.size(); ++i) {
        const char c = term[i];
        if (c == '"') query += '"'; // FTS5 doubles a quote inside a string
        // UTF-8 "ё" (D1 91) and "Ё" (D0 81) as "е" (D0 B5) and "Е" (D0 95).
        if (i + 1 < term.size() && (c == '\xD1' && term[i + 1] == '\x91')) {
            query += "\xD0\xB5";
            ++i;
            continue;
        }
        if (i + 1 < term.size() && (c == '\xD0' && term[i + 1] == '\x81')) {
            query += "\xD0\x95";
            ++i;
            continue;
        }
        query += c;
    }
    query += '"';
    if (prefix) query += " *";
}

} // namespace

std::string FtsQueryFromUserText(std::string_view text) {
    std::string query;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        if (IsSpace(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        std::string_view term;
        bool prefix = false;
        if (text[i] == '"') {
            size_t close = text.find('"', i + 1);
            if (close == std::string_view::npos) close = n;
            term = text.substr(i + 1, close - i - 1);
            i = close + 1;
            while (i < n && text[i] == '*') {
                prefix = true;
                ++i;
            }
        } else {
            const size_t start = i;
            while (i < n && !IsSpace(static_cast<unsigned char>(text[i])) && text[i] != '"') ++i;
            term = text.substr(start, i - start);
            while (!term.empty() && term.back() == '*') {
                prefix = true;
                term.remove_suffix(1);
            }
        }
        AppendTerm(query, term, prefix);
    }
    return query;
}

} // namespace kelvo
