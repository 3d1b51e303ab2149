#pragma once
// The menus around the composer: the composer's own (ComposerMenu: smileys,
// keyboard layouts, copy, paste, delete, the multi-line switch, send,
// cancel), the colour menu under the colour button (ColourMenu) and the user
// list's (UserListMenu). Items carry object names, which CaptionKeys.h ties
// to the language file's keys.

#include <string>
#include <vector>

#include "platform/ColourValue.h"

class QMenu;
class QWidget;

namespace kelvo {

class ComposerPanel;
struct WindowParts;

void BuildComposerMenu(QMenu& menu, ComposerPanel& composer, const WindowParts& parts);
// Built anew at every opening: the colour dialog, then the custom colours.
void FillColourMenu(QMenu& menu, ComposerPanel& composer, WindowParts& parts, QWidget& window);
void BuildUserListMenu(QMenu& menu, ComposerPanel& composer, WindowParts& parts, QWidget& window);

// A custom colour entry "name=value" whose value is six hexadecimal digits,
// read with red in the lowest byte. The error text for a value of six
// characters that is not hexadecimal.
struct CustomColour {
    std::string Name;
    ColourValue Colour = 0;
};
struct CustomColourList {
    std::vector<CustomColour> Colours;
    std::string Error;
};
CustomColourList ReadCustomColours(const std::vector<std::string>& entries);

// The colour dialog's sixteen custom colours are the entries named ColorA
// to ColorP. What the dialog holds afterwards goes back into the list: an
// entry of that name takes the new value (six hexadecimal digits, red in
// the lowest byte), a slot without an entry is added unless it is white,
// and every other entry stays as it was.
inline constexpr int kCustomColourSlots = 16;
std::string CustomColourName(int slot);
std::vector<std::string> MergeCustomColours(const std::vector<std::string>& entries,
                                            const std::vector<ColourValue>& dialogColours);

} // namespace kelvo
