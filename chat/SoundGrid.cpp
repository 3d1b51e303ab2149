/*
 * Holds the sound rows of one status mode while they are edited, and moves them between the grid,
 * the caller's sounds in force and the mode's section of chat.ini. Show fills the rows, RowsEdited
 * replaces them, and SwitchMode and StoreShownMode write them out under the mode in editedMode_.
 * That index and rows_ must change together, or one mode's rows would be saved in another's
 * section.
 */
#include "chat/SoundGrid.h"

#include "chat/SaveSettings.h"
#include "chat/Settings.h"
#include "platform/IniFile.h"

namespace kelvo {

SoundGrid::SoundGrid(std::string iniPath) : iniPath_(std::move(iniPath)) {}

std::optional<PeerStatus> SoundGrid::StatusOfModeIndex(int index) {
    switch (index) {
    case 0: return PeerStatus::Active;
    case 1: return PeerStatus::DoNotDisturb;
    case 2: return PeerStatus::Offline;
    default: return std::nullopt;
    }
}

int SoundGrid::ModeIndexOfStatus(PeerStatus status) {
    // Searches StatusOfModeIndex, so the pairs stand in one place; the bound 3 must grow with a
    // new mode.
    for (int i = 0; i < 3; ++i)
        if (StatusOfModeIndex(i) == status) return i;
    return -1;
}

std::string SoundGrid::SectionOfMode(int index) { return "SOUNDS" + std::to_string(index); }

std::vector<std::string> SoundGrid::PickList(std::string_view key) {
    if (key == "mute" || key.starts_with("on_")) return {"1", "0"};
    return {};
}

std::vector<IniKeyValue> SoundGrid::ReadSection(int index) const {
    return ReadSoundSet(IniFile(iniPath_).Document(), SectionOfMode(index));
}

void SoundGrid::Show(PeerStatus engineStatus, const std::vector<IniKeyValue>& currentSounds) {
    const int mode = ModeIndexOfStatus(engineStatus);
    if (mode >= 0) {
        editedMode_ = mode;
        rows_ = currentSounds;
    } else {
        rows_ = ReadSection(editedMode_);
    }
}

void SoundGrid::SwitchMode(int newIndex, PeerStatus handChosenStatus, std::vector<IniKeyValue>& currentSounds) {
    if (newIndex < 0 || newIndex > 2) return;
    if (StatusOfModeIndex(editedMode_) == handChosenStatus) currentSounds = rows_;
    if (newIndex != editedMode_) SaveSoundSet(iniPath_, SectionOfMode(editedMode_), rows_);
    std::vector<IniKeyValue> shown = ReadSection(newIndex);
    // After a real change of mode the left section was written just above, so reading it back
    // gives the copy; the save must come first.
    if (shown.empty()) shown = ReadSection(editedMode_);
    rows_ = std::move(shown);
    editedMode_ = newIndex;
}

bool SoundGrid::RowsEdited(std::vector<IniKeyValue> rows, PeerStatus handChosenStatus,
                           std::vector<IniKeyValue>& currentSounds) {
    rows_ = std::move(rows);
    // Empty rows stay in the grid but do not replace the sounds in force.
    if (StatusOfModeIndex(editedMode_) != handChosenStatus || rows_.empty()) return false;
    currentSounds = rows_;
    return true;
}

bool SoundGrid::StoreShownMode() const { return SaveSoundSet(iniPath_, SectionOfMode(editedMode_), rows_); }

} // namespace kelvo
