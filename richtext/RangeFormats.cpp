/*
 * Puts colour, hidden, link and protected effects on ranges of text, takes them off and reads them
 * back. An effect goes on by merging a small format that holds just its own properties, so the
 * others stay; merging cannot take a property away, so Remove rewrites each affected piece with a
 * stripped copy. The stripping functions therefore have to clear what the matching effect
 * functions set. Colour and hiding meet in the alpha channel, which is why RecolourHidden runs
 * after a colour is set or text is hidden.
 */
#include "richtext/RangeFormats.h"

#include <QTextBlock>

#include <QTextCursor>

#include "richtext/CharProperties.h"

namespace kelvo {

// Red is in the lowest byte: 0xFF8000 gives red 0, green 128 and blue 255.
QColor QColorFromColourValue(ColourValue colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

// Alpha is left out, so the colour of hidden text reads back as if it were opaque.
ColourValue ColourValueFromQColor(const QColor& colour) {
    return static_cast<ColourValue>(colour.red()) | (static_cast<ColourValue>(colour.green()) << 8) |
           (static_cast<ColourValue>(colour.blue()) << 16);
}

} // namespace kelvo

namespace kelvo::richtext {

namespace {

// Undoes HiddenEffect and RecolourHidden. Font values the text had before were overwritten by the
// merge and do not come back; the text falls back to the document's font.
QTextCharFormat WithoutHidden(QTextCharFormat f) {
    f.clearProperty(kHiddenProperty);
    f.clearProperty(QTextFormat::FontPixelSize);
    f.clearProperty(QTextFormat::FontStretch);
    f.clearProperty(QTextFormat::FontLetterSpacingType);
    f.clearProperty(QTextFormat::FontLetterSpacing);
    if (f.hasProperty(QTextFormat::ForegroundBrush)) {
        QColor c = f.foreground().color();
        c.setAlpha(255);
        f.setForeground(c);
    }
    return f;
}

constexpr const char* kAddressHref = "kelvo-address";

// Qt keeps a plain underline under two properties, so both go.
QTextCharFormat WithoutLink(QTextCharFormat f) {
    f.clearProperty(QTextFormat::IsAnchor);
    f.clearProperty(QTextFormat::AnchorHref);
    f.clearProperty(QTextFormat::TextUnderlineStyle);
    f.clearProperty(QTextFormat::FontUnderline);
    return f;
}

bool IsPicture(const QTextCharFormat& f) { return f.isImageFormat() || f.hasProperty(kObjectIdProperty); }

} // namespace

// Starts from an empty format, so hidden, link and protected marks go together with the picture;
// just the foreground is carried over.
QTextCharFormat WithoutPicture(QTextCharFormat f) {
    if (!IsPicture(f)) return f;
    QTextCharFormat plain;
    if (f.hasProperty(QTextFormat::ForegroundBrush)) plain.setForeground(f.foreground());
    return plain;
}

QTextCharFormat WithoutEffects(QTextCharFormat f) {
    f = WithoutPicture(std::move(f));
    // Guarded, because WithoutHidden would also take a pixel size, stretch, spacing or
    // transparency that belongs to visible text.
    if (f.hasProperty(kHiddenProperty)) f = WithoutHidden(f);
    f = WithoutLink(f);
    f.clearProperty(kProtectedProperty);
    return f;
}

// Has to test for the same effects that WithoutEffects strips.
bool HasEffects(const QTextCharFormat& f) {
    return IsPicture(f) || f.hasProperty(kHiddenProperty) || f.isAnchor() || f.hasProperty(kProtectedProperty);
}

// One pixel high, squeezed to a stretch of 1 and pulled together by one pixel per character, so
// the text takes next to no room. The transparent colour is not set here, since it differs from
// piece to piece.
QTextCharFormat HiddenEffect() {
    QTextCharFormat f;
    f.setProperty(kHiddenProperty, true);
    f.setProperty(QTextFormat::FontPixelSize, 1);
    f.setFontStretch(1);
    f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    f.setFontLetterSpacing(-1);
    return f;
}

QTextCharFormat LinkEffect() {
    QTextCharFormat f;
    f.setAnchor(true);
    f.setAnchorHref(QStringLiteral("kelvo-link"));  // the text is read at the click
    f.setFontUnderline(true);
    return f;
}

QTextCharFormat AddressLinkEffect() {
    QTextCharFormat f;
    f.setAnchor(true);
    f.setAnchorHref(QString::fromLatin1(kAddressHref));
    f.setFontUnderline(true);
    return f;
}

void RangeFormats::Merge(int from, int length, const QTextCharFormat& format) {
    QTextCursor c = text_.RangeCursor(from, length);
    if (c.hasSelection()) c.mergeCharFormat(format);
}

void RangeFormats::Set(int from, int length, const QTextCharFormat& format) {
    QTextCursor c = text_.RangeCursor(from, length);
    if (c.hasSelection()) c.setCharFormat(format);
}

template <class Strip>
void RangeFormats::Remove(int from, int length, int property, Strip strip) {
    // The pieces are gathered first, because setting a format can regroup the fragments being
    // walked; the positions stay valid, as no text changes. A piece reaching past the range is cut
    // to it: of a link at [4, 9), removing from 2 with length 5 changes [4, 7).
    std::vector<std::pair<std::pair<int, int>, QTextCharFormat>> pieces;
    ForEachFragment(doc_, from, from + length, [&](int s, int e, const QTextCharFormat& f) {
        if (f.hasProperty(property)) pieces.push_back({{s, e}, strip(f)});
    });
    for (const auto& [range, format] : pieces) Set(range.first, range.second - range.first, format);
}

void RangeFormats::SetColour(int from, int length, ColourValue colour) {
    QTextCharFormat f;
    f.setForeground(QColorFromColourValue(colour));
    Merge(from, length, f);
    // The merged colour is opaque and would make hidden text show, so its alpha has to go back to
    // 0.
    RecolourHidden(from, length);
}

// Hidden text keeps its colour (the conversions read it) but is drawn
// fully transparent.
void RangeFormats::RecolourHidden(int from, int length) {
    std::vector<std::pair<std::pair<int, int>, QColor>> hidden;
    ForEachFragment(doc_, from, from + length, [&](int s, int e, const QTextCharFormat& f) {
        if (!f.hasProperty(kHiddenProperty)) return;
        // Text with no colour of its own gets fontColour_ written in, since there must be a brush
        // to make transparent.
        QColor c = f.foreground().style() == Qt::NoBrush ? QColorFromColourValue(fontColour_) : f.foreground().color();
        if (c.alpha() == 0) return;
        c.setAlpha(0);
        hidden.push_back({{s, e}, c});
    });
    for (const auto& [range, colour] : hidden) {
        QTextCharFormat f;
        f.setForeground(colour);
        Merge(range.first, range.second - range.first, f);
    }
}

void RangeFormats::SetHidden(int from, int length, bool hidden) {
    if (!hidden) {
        Remove(from, length, kHiddenProperty, WithoutHidden);
        return;
    }
    // Comes before RecolourHidden, which finds its pieces by the property merged here.
    Merge(from, length, HiddenEffect());
    RecolourHidden(from, length);
}

void RangeFormats::SetLink(int from, int length, bool link) {
    if (!link) {
        // Takes off address links as well, as both kinds set IsAnchor.
        Remove(from, length, QTextFormat::IsAnchor, WithoutLink);
        return;
    }
    Merge(from, length, LinkEffect());
}

void RangeFormats::SetAddressLink(int from, int length) { Merge(from, length, AddressLinkEffect()); }

void RangeFormats::SetProtected(int from, int length, bool isProtected) {
    if (!isProtected) {
        Remove(from, length, kProtectedProperty, [](QTextCharFormat f) {
            f.clearProperty(kProtectedProperty);
            return f;
        });
        return;
    }
    QTextCharFormat f;
    f.setProperty(kProtectedProperty, true);
    Merge(from, length, f);
}

ColourValue RangeFormats::Colour(int position) const {
    const QTextCharFormat f = FormatAt(doc_, position);
    if (f.foreground().style() == Qt::NoBrush) return fontColour_;
    return ColourValueFromQColor(f.foreground().color());
}

std::vector<ColourValue> RangeFormats::Colours(int from, int length) const {
    const int total = text_.Length();
    from = std::clamp(from, 0, total);
    const int end = std::clamp(from + std::max(length, 0), from, total);
    // Entry k is for position from + k. Line breaks keep the prefilled colour, since
    // ForEachFragment does not visit them.
    std::vector<ColourValue> out(static_cast<size_t>(end - from), fontColour_);
    ForEachFragment(doc_, from, end, [&](int s, int e, const QTextCharFormat& f) {
        if (f.foreground().style() == Qt::NoBrush) return;
        const ColourValue c = ColourValueFromQColor(f.foreground().color());
        std::fill(out.begin() + (s - from), out.begin() + (e - from), c);
    });
    return out;
}

bool RangeFormats::Hidden(int position) const { return FormatAt(doc_, position).hasProperty(kHiddenProperty); }

bool RangeFormats::Link(int position) const { return FormatAt(doc_, position).isAnchor(); }

bool RangeFormats::AddressLink(int position) const {
    const QTextCharFormat f = FormatAt(doc_, position);
    return f.isAnchor() && f.anchorHref() == QLatin1String(kAddressHref);
}

bool RangeFormats::Protected(int position) const {
    return FormatAt(doc_, position).hasProperty(kProtectedProperty);
}

bool RangeFormats::HasProtected(int from, int length) const {
    bool found = false;
    ForEachFragment(doc_, from, from + length, [&](int, int, const QTextCharFormat& f) {
        if (f.hasProperty(kProtectedProperty)) found = true;
    });
    if (found) return true;
    // Line breaks are in no fragment: a Delete before a protected one would
    // join the quote to the line above.
    const int end = from + length;
    for (QTextBlock b = doc_->findBlock(from); b.isValid() && b.position() < end; b = b.next()) {
        // For a line "ab" at 0 followed by a protected one, the separator is 0 + 3 - 1 = 2, and
        // Protected(2) reads the format of the block after it. The end of the last block is no
        // line break and is passed over.
        const int separator = b.position() + b.length() - 1;
        if (separator >= from && separator < end && b.next().isValid() && Protected(separator)) return true;
    }
    return false;
}

// An empty range means no link here; otherwise the end is one past the link. In "see nick now"
// with the link on "nick", position 5 grows to {4, 8}.
std::pair<int, int> RangeFormats::LinkAround(int position) const {
    const int total = text_.Length();
    if (position < 0 || position >= total || !FormatAt(doc_, position).isAnchor()) return {position, position};
    // An address right beside a nick link is a link of its own.
    const QString href = FormatAt(doc_, position).anchorHref();
    const auto same = [&](int p) {
        const QTextCharFormat f = FormatAt(doc_, p);
        return f.isAnchor() && f.anchorHref() == href;
    };
    int start = position, end = position + 1;
    while (start > 0 && same(start - 1)) --start;
    while (end < total && same(end)) ++end;
    return {start, end};
}

} // namespace kelvo::richtext
