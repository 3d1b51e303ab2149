#include "chat/WindowState.h"

#include "chat/NetworkStartup.h"
#include "chat/SaveSettings.h"

namespace kelvo {

WindowState::WindowState(std::string iniPath) : iniPath_(std::move(iniPath)) {}

void WindowState::ActivatedFromOwnWindow() { SaveStartHidden(iniPath_, false); }

void WindowState::DeactivatedToOwnWindow() { SaveStartHidden(iniPath_, true); }

WindowState::HideSteps WindowState::FormHide(bool settingsDialogExists) const {
    return HideSteps{!exiting_ && settingsDialogExists, !exiting_};
}

const std::vector<ProgramMenuEntry>& WindowState::ProgramMenu() {
    static const std::vector<ProgramMenuEntry> entries = {
        {"About1", "About", ProgramCommand::About},
        {"Help1", "Help", ProgramCommand::Help},
        {"UpdateKelvo1", "Update Kelvo", ProgramCommand::Update},
        {"", "-", ProgramCommand::Separator},
        {"Restore1", "Restore", ProgramCommand::Restore},
        {"exit1", "exit", ProgramCommand::Exit},
    };
    return entries;
}

std::string WindowState::AboutText() { return KelvoVersionText(); }

} // namespace kelvo
