#pragma once
// The settings dialog's sound grid: the sound rows of one status mode at a
// time. Mode index 0, 1, 2 stands for the status 1, 4, 5 and for the chat.ini
// section SOUNDS0, SOUNDS1, SOUNDS2.
//
//   shown           the mode of the engine's status (1, 4, 5; another status
//                   keeps the mode selected before) with the sounds in force;
//                   for another status the mode's own rows from chat.ini, so
//                   the grid never holds one mode's rows under another's name
//   mode switched   the sounds in force take the grid's rows when the mode
//                   left is the one chosen by hand; the rows go into the left
//                   mode's section; the new mode's section is shown, or, when
//                   it is empty, a copy of the left mode's rows (written to the
//                   new section at its next switch)
//   rows edited     when the shown mode is the one chosen by hand, the sounds
//                   in force take the rows at once; other modes: nothing
//   dialog leaves   the rows go into the shown mode's section, so that edits
//                   made without a mode switch are not lost when the dialog
//                   closes or a status change loads the set from chat.ini
//
// Only values are edited; the keys of the rows stay as they are.

#include <string>
#include <string_view>
#include <vector>

#include "platform/IniDocument.h"

#include <optional>

#include "net/PeerStatus.h"

namespace kelvo {

class SoundGrid {
public:
    explicit SoundGrid(std::string iniPath);

    static std::optional<PeerStatus> StatusOfModeIndex(int index);
    // -1 for a status without a mode.
    static int ModeIndexOfStatus(PeerStatus status);
    static std::string SectionOfMode(int index);
    // The values the sound grid offers for a key: "1" and "0" for "mute" and the "on_" keys;
    // nothing for the file names.
    static std::vector<std::string> PickList(std::string_view key);

    // The dialog is shown.
    void Show(PeerStatus engineStatus, const std::vector<IniKeyValue>& currentSounds);
    // Another mode was picked. handChosenStatus: StatusModes::HandChosenStatus.
    void SwitchMode(int newIndex, PeerStatus handChosenStatus, std::vector<IniKeyValue>& currentSounds);
    // The user edited the grid: its rows. True when the
    // sounds in force took them: the mute button then follows them.
    bool RowsEdited(std::vector<IniKeyValue> rows, PeerStatus handChosenStatus, std::vector<IniKeyValue>& currentSounds);
    // The dialog loses activation.
    bool StoreShownMode() const;

    int EditedMode() const { return editedMode_; }
    const std::vector<IniKeyValue>& Rows() const { return rows_; }

private:
    std::vector<IniKeyValue> ReadSection(int index) const;

    std::string iniPath_;
    int editedMode_ = 0;
    std::vector<IniKeyValue> rows_;
};

} // namespace kelvo
