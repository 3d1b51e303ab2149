#pragma once
// The chat markup passes over a rich-text control, for text the user typed
// there (the composer), and the conversions of its text back into markup.
// Lines that arrive are read before they reach a control
// (view/MarkupText.h), by the same grammar.
//
// Markup: a colour marker is "#^" and six hex digits RRGGBB (either case)
// and colours the text up to the next "#^"; ":#" nick "^#K" shows the nick
// as a link with both markers hidden; a smiley code of the table becomes
// its picture. Each pass starts at `from`: a page whose earlier text was
// rendered already has no colour markers or smiley codes left before it.

#include <string>

#include "richtext/RichTextControl.h"
#include "view/PictureEntry.h"
#include "view/SmileyImages.h"

namespace kelvo {

// Removes the valid colour markers from `from` on and colours their runs.
// An invalid marker stays as text and ends the run before it.
void ApplyColourMarkers(RichTextControl& control, int from = 0);

// Hides the markers of every ":#" ... "^#K" pair found from `from` on and
// makes ":#" + nick a link. Returns the position of the first ":#" that no
// "^#K" follows (a later line may close it), or -1.
int ApplyNickLinks(RichTextControl& control, int from = 0);

// Replaces every smiley code found from `from` on by its picture, code by
// code in table order, and records an entry for each in `pictures` at the
// index of its picture. The caret ends just after the last picture.
void ReplaceSmileys(RichTextControl& control, PictureList& pictures, const SmileyLines& table,
                    const SmileyImageSet& images, int from = 0);

struct RenderResult {
    // The first nick-link opening that no closing follows, or -1.
    int OpenNickLink = -1;
    // Just after the last picture inserted, or -1 when there was none.
    int AfterLastPicture = -1;
};

// All passes over the text from `from` on, which is all that is new: the
// text before it was rendered, and an opening left unclosed there is at
// nickFrom (else nickFrom is `from`). Colours, then nick links when
// nickLinks, then addresses (view/AddressFinder.h: each within one colour
// run, never in a nick link) as links, then smileys (never inside an
// address) when there is a table, an image set with at
// least one image, and a picture list; the document's layout and change
// reports are held until the end. The caret ends after the last picture
// inserted (when placeCaret) or where the selection was.
RenderResult RenderPasses(RichTextControl& control, PictureList* pictures, const SmileyLines* table,
                          const SmileyImageSet* images, bool nickLinks, int from = 0, int nickFrom = 0,
                          bool placeCaret = true);

// The whole text as markup: pictures back to their codes, colour changes
// as colour markers, blanks and line ends trimmed at both ends. Entry
// positions are brought up to date.
std::string TextAsMarkup(const RichTextControl& control, PictureList& pictures);

// The selected text with pictures back to their codes and no colour
// markers. With dropEntries the entries of the selected pictures leave the
// list.
std::string SelectionAsMarkup(const RichTextControl& control, PictureList& pictures, bool dropEntries);

} // namespace kelvo
