#pragma once
// Formats of ranges of a QTextDocument in the control's terms: colour,
// hidden text, links and protected text, each set and read by position.
// Colours cross this edge as colour values (0x00BBGGRR); text that carries
// no colour of its own reads as the font colour it is drawn in.

#include <QColor>
#include <QTextCharFormat>
#include <QTextDocument>

#include <utility>
#include <vector>

#include "platform/ColourValue.h"
#include "richtext/DocumentText.h"

namespace kelvo {

QColor QColorFromColourValue(ColourValue colour);
ColourValue ColourValueFromQColor(const QColor& colour);

} // namespace kelvo

namespace kelvo::richtext {

// What text typed or inserted by the program must never inherit from the
// character before it goes: picture, hidden, link and protection.
QTextCharFormat WithoutEffects(QTextCharFormat f);
// A picture's format as plain text of its colour.
QTextCharFormat WithoutPicture(QTextCharFormat f);
bool HasEffects(const QTextCharFormat& f);
// The properties each effect merges into a format. Hidden text also keeps
// its colour fully transparent (see RangeFormats::SetHidden).
QTextCharFormat HiddenEffect();
QTextCharFormat LinkEffect();
QTextCharFormat AddressLinkEffect();

class RangeFormats {
public:
    RangeFormats(QTextDocument* doc, const DocumentText& text) : doc_(doc), text_(text) {}

    // The colour of text that carries none of its own.
    void SetFontColour(ColourValue colour) { fontColour_ = colour; }
    ColourValue FontColour() const { return fontColour_; }

    void SetColour(int from, int length, ColourValue colour);
    void SetHidden(int from, int length, bool hidden);
    // A link's text is read when it is clicked. An address link is one
    // found in the text (a web, FTP or mail address); other links are the
    // program's own (nick links).
    void SetLink(int from, int length, bool link);
    void SetAddressLink(int from, int length);
    void SetProtected(int from, int length, bool isProtected);

    ColourValue Colour(int position) const;
    // The colour of every position of the range.
    std::vector<ColourValue> Colours(int from, int length) const;
    bool Hidden(int position) const;
    bool Link(int position) const;
    bool AddressLink(int position) const;
    bool Protected(int position) const;
    bool HasProtected(int from, int length) const;
    // The link that holds a position, as [start, end); start == end when
    // the position is in none.
    std::pair<int, int> LinkAround(int position) const;

private:
    void Merge(int from, int length, const QTextCharFormat& format);
    void Set(int from, int length, const QTextCharFormat& format);
    // Sets every piece of [from, from+length) that has `property` to its
    // format without the effect (as `strip` makes it).
    template <class Strip>
    void Remove(int from, int length, int property, Strip strip);
    void RecolourHidden(int from, int length);

    QTextDocument* doc_;
    const DocumentText& text_;
    ColourValue fontColour_ = 0;
};

} // namespace kelvo::richtext
