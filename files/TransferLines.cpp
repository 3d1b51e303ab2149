/*
 * Builds and strictly parses the request and answer lines of a transfer, and compares secrets.
 * Both parsers split a line with Words, then check the word count before they read a word by
 * position, and return nothing at the first mismatch. The builders end a line with a line feed,
 * which the parsers do not expect.
 */
#include "files/TransferLines.h"

#include <charconv>
#include <vector>

namespace kelvo {

namespace {

// Blanks are not merged: "a  b" gives "a", "" and "b", and a blank at the end adds an empty word,
// so stray blanks change the count and the parsers refuse the line.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= line.size()) {
        std::size_t blank = line.find(' ', start);
        if (blank == std::string::npos) blank = line.size();
        words.push_back(line.substr(start, blank - start));
        start = blank + 1;
    }
    return words;
}

bool IsLowerHex(const std::string& text, std::size_t length) {
    if (text.size() != length) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Takes one spelling per value: "0" passes, while "007", "+5" and "12x" do not. The largest 64-bit
// value has 20 digits; a 20-digit number above it is refused by from_chars as out of range.
std::optional<std::uint64_t> Number(const std::string& text) {
    if (text.empty() || text.size() > 20 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

std::string RequestLine(const TransferRequest& request) {
    std::string line = "KELVO-FILE 1 ";
    line += request.kind == TransferRequest::Kind::Get ? "GET " : "CANCEL ";
    line += request.id.toStdString() + ' ' + request.token.toStdString();
    if (request.kind == TransferRequest::Kind::Get) line += ' ' + std::to_string(request.offset);
    return line + '\n';
}

std::optional<TransferRequest> ParseRequestLine(const std::string& line) {
    const std::vector<std::string> words = Words(line);
    // Five words is the shorter form, CANCEL, so words[2] to words[4] exist below.
    if (words.size() < 5 || words[0] != "KELVO-FILE" || words[1] != "1") return std::nullopt;
    TransferRequest request;
    if (words[2] == "GET" && words.size() == 6) {
        const auto offset = Number(words[5]);
        if (!offset) return std::nullopt;
        request.offset = *offset;
    } else if (words[2] == "CANCEL" && words.size() == 5) {
        request.kind = TransferRequest::Kind::Cancel;
    } else {
        return std::nullopt;
    }
    if (!IsLowerHex(words[3], 16) || !IsLowerHex(words[4], 32)) return std::nullopt;
    request.id = QString::fromLatin1(words[3]);
    request.token = QString::fromLatin1(words[4]);
    return request;
}

std::string AnswerLine(const TransferAnswer& answer) {
    if (answer.ok) return "OK " + std::to_string(answer.size) + ' ' + std::to_string(answer.offset) + '\n';
    return "ERR " + answer.error + '\n';
}

std::optional<TransferAnswer> ParseAnswerLine(const std::string& line) {
    const std::vector<std::string> words = Words(line);
    TransferAnswer answer;
    if (words.size() == 3 && words[0] == "OK") {
        const auto size = Number(words[1]);
        const auto offset = Number(words[2]);
        // An offset equal to the size passes, with no bytes left to send: "OK 100 100" parses, "OK
        // 100 101" does not.
        if (!size || !offset || *offset > *size) return std::nullopt;
        answer.ok = true;
        answer.size = *size;
        answer.offset = *offset;
        return answer;
    }
    if (words.size() == 2 && words[0] == "ERR" && !words[1].empty()) {
        answer.error = words[1];
        return answer;
    }
    return std::nullopt;
}

bool SameSecret(const QString& a, const QString& b) {
    const QByteArray x = a.toLatin1(), y = b.toLatin1();
    // Every byte of the longer is looked at, whatever differs where.
    const qsizetype length = std::max(x.size(), y.size());
    // Starting from the lengths keeps a shorter text from matching one that only adds zero bytes;
    // for lengths 2 and 3 this is already 1.
    unsigned difference = static_cast<unsigned>(x.size() ^ y.size());
    for (qsizetype i = 0; i < length; ++i) {
        const unsigned char p = i < x.size() ? static_cast<unsigned char>(x[i]) : 0;
        const unsigned char q = i < y.size() ? static_cast<unsigned char>(y[i]) : 0;
        difference |= static_cast<unsigned>(p ^ q);
    }
    return difference == 0;
}

} // namespace kelvo
