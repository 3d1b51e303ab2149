/*
 * Runs the dialog's saving steps in a fixed order and holds the memo's outcome until the end, so
 * the grid and the settings are stored whatever the answer was.
 */
#include "chat/SettingsDialogSave.h"

#include "chat/SoundGrid.h"

namespace kelvo {

MemoOutcome SettingsDialogDeactivated(std::string_view memoText, std::string& selfDescription,
                                      const std::function<bool()>& askSave, const SoundGrid& grid,
                                      const std::function<void()>& fullSave) {
    const MemoOutcome outcome = CheckSelfDescription(memoText, selfDescription, askSave);
    grid.StoreShownMode();
    // Calling an empty std::function would throw, so without one the save is skipped.
    if (fullSave) fullSave();
    return outcome;
}

} // namespace kelvo
