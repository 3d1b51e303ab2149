#include "ui/ColourEmoji.h"

#include <QFontDatabase>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QTextDocument>

#include <utility>

namespace kelvo {

namespace {

constexpr char32_t kJoiner = 0x200D, kEmojiStyle = 0xFE0F, kKeyCap = 0x20E3;

bool InEmojiPlanes(char32_t c) { return c >= 0x1F000 && c <= 0x1FAFF; }

// The characters below the emoji planes that are drawn as emoji without
// being asked to (Unicode's Emoji_Presentation): ☕ ⚡ ✅ ❌ ⭐ ...
constexpr std::pair<char32_t, char32_t> kEmojiByDefault[] = {
    {0x231A, 0x231B}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0}, {0x23F3, 0x23F3}, {0x25FD, 0x25FE}, {0x2614, 0x2615},
    {0x2648, 0x2653}, {0x267F, 0x267F}, {0x2693, 0x2693}, {0x26A1, 0x26A1}, {0x26AA, 0x26AB}, {0x26BD, 0x26BE},
    {0x26C4, 0x26C5}, {0x26CE, 0x26CE}, {0x26D4, 0x26D4}, {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5},
    {0x26FA, 0x26FA}, {0x26FD, 0x26FD}, {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728}, {0x274C, 0x274C},
    {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55},
};

bool EmojiByDefault(char32_t c) {
    for (const auto& [first, last] : kEmojiByDefault)
        if (c >= first && c <= last) return true;
    return false;
}
// What only ever follows an emoji and belongs to it: skin tones (inside the
// emoji planes), tags of subdivision flags, the key cap, the emoji style.
bool Continues(char32_t c) { return c == kEmojiStyle || c == kKeyCap || (c >= 0xE0020 && c <= 0xE007F); }

struct Decoded {
    char32_t Code;
    int Units;
};

Decoded At(const QString& text, int i) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return {QChar::surrogateToUcs4(c, text.at(i + 1)), 2};
    return {c.unicode(), 1};
}

// A character that begins an emoji: one of the emoji planes, one drawn as
// an emoji by default, or any other that the next character asks to be
// drawn as one.
bool Begins(const QString& text, int i) {
    const Decoded d = At(text, i);
    if (InEmojiPlanes(d.Code) || EmojiByDefault(d.Code)) return true;
    if (d.Code < 0x80 && !(d.Code == '#' || d.Code == '*' || (d.Code >= '0' && d.Code <= '9'))) return false;
    const int next = i + d.Units;
    if (next >= text.size()) return false;
    const char32_t following = At(text, next).Code;
    return following == kEmojiStyle || following == kKeyCap;
}

class EmojiHighlighter : public QSyntaxHighlighter {
public:
    explicit EmojiHighlighter(QTextDocument& document) : QSyntaxHighlighter(&document) {
        emoji_.setFontFamilies({kColourEmojiFamily});
    }

protected:
    void highlightBlock(const QString& text) override {
        for (const EmojiRun& run : FindEmojiRuns(text)) setFormat(run.Start, run.Length, emoji_);
    }

private:
    QTextCharFormat emoji_;
};

} // namespace

std::vector<EmojiRun> FindEmojiRuns(const QString& text) {
    std::vector<EmojiRun> runs;
    const int size = static_cast<int>(text.size());
    for (int i = 0; i < size;) {
        if (!Begins(text, i)) {
            i += At(text, i).Units;
            continue;
        }
        const int start = i;
        i += At(text, i).Units;
        // What belongs to it, and what a joiner joins to it.
        while (i < size) {
            const Decoded d = At(text, i);
            if (Continues(d.Code) || (d.Code >= 0x1F3FB && d.Code <= 0x1F3FF)) {
                i += d.Units;
            } else if (d.Code == kJoiner && i + 1 < size) {
                i += d.Units;
                i += At(text, i).Units;
            } else {
                break;
            }
        }
        // Emoji side by side make one run.
        if (!runs.empty() && runs.back().Start + runs.back().Length == start) runs.back().Length += i - start;
        else runs.push_back({start, i - start});
    }
    return runs;
}

bool HasColourEmojiFont() { return QFontDatabase::families().contains(kColourEmojiFamily); }

void DrawEmojiInColour(QTextDocument& document) {
    if (!HasColourEmojiFont() || document.findChild<EmojiHighlighter*>()) return;
    new EmojiHighlighter(document);
}

} // namespace kelvo
