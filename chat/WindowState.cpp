/*
 * Saves the hidden-start setting at each change of activation, and derives the steps for hiding
 * from the exiting flag, which switches both of them off.
 */
#include "chat/WindowState.h"

#include "chat/NetworkStartup.h"
#include "chat/SaveSettings.h"

namespace kelvo {

WindowState::WindowState(std::string iniPath) : iniPath_(std::move(iniPath)) {}

void WindowState::ActivatedFromOwnWindow() { SaveStartHidden(iniPath_, false); }

void WindowState::DeactivatedToOwnWindow() { SaveStartHidden(iniPath_, true); }

WindowState::HideSteps WindowState::StepsToHide(bool settingsDialogExists) const {
    return HideSteps{!exiting_ && settingsDialogExists, !exiting_};
}

const std::vector<ProgramMenuEntry>& WindowState::ProgramMenu() {
    // Built at the first call and kept until the program ends, so callers may hold the reference.
    // The separator has an empty name, as no action belongs to it.
    static const std::vector<ProgramMenuEntry> entries = {
        {"AboutAction", "About", ProgramCommand::About},
        {"HelpAction", "Help", ProgramCommand::Help},
        {"UpdateAction", "Update Kelvo", ProgramCommand::Update},
        {"", "-", ProgramCommand::Separator},
        {"RestoreAction", "Restore", ProgramCommand::Restore},
        {"ExitAction", "exit", ProgramCommand::Exit},
    };
    return entries;
}

std::string WindowState::AboutText() { return KelvoVersionText(); }

} // namespace kelvo
