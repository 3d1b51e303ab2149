#pragma once
// The settings dialog loses the activation (also when it closes): the memo
// check first, so that a self-description the user keeps is in the save;
// then the sound grid's rows into their mode's section; then the window's
// full save (SaveSettings with the full flag over the settings it holds).

#include <functional>
#include <string>
#include <string_view>

#include "chat/SelfDescriptionCheck.h"

namespace kelvo {

class SoundGrid;

MemoOutcome SettingsDialogDeactivated(std::string_view memoText, std::string& selfDescription,
                                      const std::function<bool()>& askSave, const SoundGrid& grid,
                                      const std::function<void()>& fullSave);

} // namespace kelvo
