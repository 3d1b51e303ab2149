#pragma once
// The program's pictures. Tab pages, user-list entries and the status
// button name theirs by image index (a page's IconIndex, a status's icon);
// the other buttons by what they show. The art is SVG, rendered by
// the build into PNGs at each size the window and the tray ask for, so the
// program never loads the SVG libraries.

#include <QIcon>
#include <QString>

#include <map>

#include "chat/StatusIcons.h"  // a status's image index

namespace kelvo {

enum class ButtonPicture {
    Settings,      // the settings button
    SoundOn,       // the sound button, sounds on
    SoundMuted,    // the sound button, muted
    Topic,         // the topic button
    Palette,       // the colour button
    Undo,          // the exit button
    Program,       // the program's own picture: its menu button, window and notices
};

class ImageList {
public:
    ImageList();

    // The picture of an image index; an empty icon for an index the
    // program has no picture for.
    QIcon Icon(int index) const;
    QIcon Button(ButtonPicture picture) const;

private:
    std::map<int, QIcon> byIndex_;
    std::map<ButtonPicture, QIcon> buttons_;
};

} // namespace kelvo
