/*
 * Reads one markup string into plain text and the ranges of its formats. ParseMarkup runs its
 * passes over a text and a parallel vector with one Look per UTF-16 unit; a pass that shortens the
 * text must shorten the vector equally, or later indexes go wrong. The order matters: colour
 * markers leave first, nick links are set before addresses so that addresses can keep off them,
 * and addresses before smileys so that their text is not turned into pictures. At the end,
 * neighbouring positions that look alike are gathered into spans.
 */
#include "view/MarkupText.h"

#include <algorithm>

#include "platform/cp1251_qt.h"
#include "richtext/DocumentText.h"
#include "view/FastStrings.h"

namespace kelvo {

namespace {

// Cannot clash with a colour from a marker: ParseRgb fills only the low 24 bits.
constexpr ColourValue kNoColour = 0xFFFFFFFFu;
constexpr int kColourMarkerLength = 8;
const QString kColourStart = QStringLiteral("#^");
const QString kNickStart = QStringLiteral(":#");
const QString kNickEnd = QStringLiteral("^#K");

enum class LinkKind : std::uint8_t { None, Nick, Address };

// What each position of the text is while the passes work on it.
struct Look {
    ColourValue Colour = kNoColour;
    bool Hidden = false;
    // Holds one kind, so a position is never both nick and address. A nick link's closing marker
    // is Hidden but stays None here.
    LinkKind Link = LinkKind::None;
    // The picture's number among those found, or -1.
    int Picture = -1;
};

// Needs six units left in the text, so a marker cut off at the end is not valid. Passing this
// check also means that ParseRgb will not throw on the digits.
bool SixHexDigits(const QString& text, qsizetype at) {
    if (at + 6 > text.size()) return false;
    for (qsizetype i = at; i < at + 6; ++i) {
        const char16_t c = text[i].unicode();
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

// Takes the valid colour markers out and colours their runs: each up to
// the next "#^", valid or not. Returns where markers stood in the text
// left (each place once): an address ends there.
std::vector<int> ColourPass(QString& text, std::vector<Look>& looks) {
    QString out;
    out.reserve(text.size());
    std::vector<int> cuts;
    ColourValue colour = kNoColour;  // of the run being copied
    qsizetype copied = 0;
    // Copies the text from `copied` up to end and adds one Look for each unit in the current
    // colour, which keeps both the same length.
    const auto copy = [&](qsizetype end) {
        for (qsizetype i = copied; i < end; ++i) looks.push_back(Look{colour});
        out.append(QStringView(text).mid(copied, end - copied));
        copied = end;
    };
    for (qsizetype marker = text.indexOf(kColourStart); marker >= 0;) {
        // Six valid digits hold no "#", so the next marker never starts inside this one and
        // `copied` cannot pass it.
        const qsizetype next = text.indexOf(kColourStart, marker + 2);
        // Must come before the colour changes: this text still belongs to the previous run. In
        // "a#^FF0000b" it copies "a" without colour, then `copied` becomes 9 and the last copy
        // adds "b" in 0x000000FF, with a cut at 1.
        copy(marker);
        if (SixHexDigits(text, marker + 2)) {
            colour = ParseRgb(text.mid(marker + 2, 6).toStdString());
            copied = marker + kColourMarkerLength;
            if (cuts.empty() || cuts.back() != out.size()) cuts.push_back(static_cast<int>(out.size()));
        } else {
            // `copied` stays where it is, so the invalid "#^" goes out with the text after it.
            colour = kNoColour;
        }
        marker = next;
    }
    copy(text.size());
    text = std::move(out);
    return cuts;
}

void NickPass(const QString& text, std::vector<Look>& looks) {
    qsizetype pos = 0;
    for (;;) {
        const qsizetype open = text.indexOf(kNickStart, pos);
        if (open < 0) return;
        // Openings between this one and its closing are not looked at: ":#a:#b^#K" is one link
        // that starts at the first ":#".
        const qsizetype close = text.indexOf(kNickEnd, open + 1);
        if (close < 0) return;  // no later opening has a closing either
        // Stops before the closing, which leaves a gap of three unlinked units between this link
        // and one that follows directly.
        for (qsizetype i = open; i < close; ++i) looks[static_cast<size_t>(i)].Link = LinkKind::Nick;
        for (qsizetype i = open; i < open + kNickStart.size(); ++i) looks[static_cast<size_t>(i)].Hidden = true;
        for (qsizetype i = close; i < close + kNickEnd.size(); ++i) looks[static_cast<size_t>(i)].Hidden = true;
        pos = close + 1;
    }
}

void AddressPass(const QString& text, std::vector<Look>& looks, const std::vector<int>& colourChanges) {
    const int total = static_cast<int>(text.size());
    std::vector<int> cuts{0};
    for (int p : colourChanges)
        if (p > 0 && p < total) cuts.push_back(p);
    cuts.push_back(total);
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
        const int start = cuts[k];
        for (const TextSpan& span : FindAddresses(QStringView(text).mid(start, cuts[k + 1] - start))) {
            const auto first = looks.begin() + start + span.Start;
            const auto last = first + span.Length;
            // One taken position refuses the whole address. Hidden is tested too because a closing
            // marker has no link kind.
            const bool free = std::none_of(first, last, [](const Look& l) { return l.Link != LinkKind::None || l.Hidden; });
            if (free)
                for (auto it = first; it != last; ++it) it->Link = LinkKind::Address;
        }
    }
}

// A picture takes the colour and the link of the first position it
// replaces; never inside an address.
void SmileyPass(QString& text, std::vector<Look>& looks, const MarkupRules& rules, std::vector<SmileyPicture>& pictures) {
    const SmileyLines& table = *rules.Smileys;
    // Filled in table order, while the result is wanted in text order; Look::Picture ties each
    // entry to its place until the loop at the end sorts it out.
    std::vector<SmileyPicture> found;
    for (size_t i = 0; i < table.size(); ++i) {
        const std::string code = SmileyCode(table[i].Key);
        if (code.empty()) continue;
        const auto index = SmileyIndex(table, i, rules.ImageCount);
        if (!index) continue;
        const QString needle = FromCp1251(code);
        if (needle.isEmpty()) continue;
        const auto length = needle.size();
        std::string written;
        for (qsizetype u = 0; u < needle.size();) u = AppendCp1251(written, needle, u);
        // A picture is never part of a code: the search goes on after it.
        for (qsizetype p = text.indexOf(needle); p >= 0; p = text.indexOf(needle, p + 1)) {
            const auto first = looks.begin() + p;
            if (std::any_of(first, first + length, [](const Look& l) { return l.Link == LinkKind::Address; })) continue;
            Look picture = *first;
            // The code may start on a hidden marker unit, and its picture must still show.
            picture.Hidden = false;
            picture.Picture = static_cast<int>(found.size());
            // Removes length - 1 looks, just as the text below shrinks: a two-unit code in ten
            // units leaves nine of each.
            looks.erase(first + 1, first + length);
            looks[static_cast<size_t>(p)] = picture;
            text.replace(p, length, QChar(QChar::ObjectReplacementCharacter));
            // The position is only a placeholder, since codes replaced later can still shift this
            // picture.
            found.push_back(SmileyPicture{0, *index, written});
        }
    }
    for (size_t i = 0; i < looks.size(); ++i) {
        if (looks[i].Picture < 0) continue;
        SmileyPicture& picture = found[static_cast<size_t>(looks[i].Picture)];
        picture.Position = static_cast<int>(i);
        pictures.push_back(std::move(picture));
    }
}

// Gathers each unbroken stretch of positions for which key holds into one span: false, true, true,
// false gives start 1, length 2.
template <class Key>
void Spans(const std::vector<Look>& looks, Key key, std::vector<TextSpan>& out) {
    for (size_t i = 0; i < looks.size();) {
        if (!key(looks[i])) {
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < looks.size() && key(looks[end])) ++end;
        out.push_back(TextSpan{static_cast<int>(i), static_cast<int>(end - i)});
        i = end;
    }
}

} // namespace

MarkupText ParseMarkup(std::string_view markup, const MarkupRules& rules) {
    MarkupText result;
    QString text = richtext::PlainForDocument(markup);
    std::vector<Look> looks;
    looks.reserve(static_cast<size_t>(text.size()));
    const std::vector<int> colourChanges = ColourPass(text, looks);
    if (rules.NickLinks) NickPass(text, looks);
    AddressPass(text, looks, colourChanges);
    if (rules.Smileys && rules.ImageCount > 0) SmileyPass(text, looks, rules, result.Pictures);

    // Compares the colour values rather than using Spans, so two different colours side by side
    // stay separate runs, while equal neighbours join even if a marker stood between them.
    for (size_t i = 0; i < looks.size();) {
        const ColourValue colour = looks[i].Colour;
        size_t end = i + 1;
        while (end < looks.size() && looks[end].Colour == colour) ++end;
        if (colour != kNoColour)
            result.Colours.push_back(ColourRun{static_cast<int>(i), static_cast<int>(end - i), colour});
        i = end;
    }
    // A nick link ends where its hidden closing begins, so two never touch.
    Spans(looks, [](const Look& l) { return l.Link == LinkKind::Nick; }, result.NickLinks);
    Spans(looks, [](const Look& l) { return l.Hidden; }, result.Hidden);
    Spans(looks, [](const Look& l) { return l.Link == LinkKind::Address; }, result.Addresses);
    // Moved only now, after the last pass that changes the text, so the spans above are positions
    // in exactly this string.
    result.Text = std::move(text);
    return result;
}

} // namespace kelvo
