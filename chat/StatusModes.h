#pragma once
// The own status: what the user picks in the status menu, and what the
// program sets by itself when the window loses or regains the activation,
// when the screen saver starts and, while the window is not active, when a
// program named in the status rules runs. Everything goes to the network
// through the session's SetStatus and SendStatus.
//
// The chosen status and description are what the user picked last (and the
// start-up's MyState and MyStateDescr); the automatic changes come back to
// them.
//
//   menu pick 1         description " ", status 1, sound set of 1
//   menu pick 4 or 5    asks for the description (offering state4 or
//                       state5, which keep the answer at once; a cancel keeps
//                       the offered text), then status 4 or 5 with the set
//                       of that status; the pick becomes the chosen status
//   window deactivated  1 becomes 2, also as the chosen status; the rule
//                       checks start (the rule timer, every 10 s)
//   window activated    the rule checks stop; 2 becomes 1, also as the chosen
//                       status; any other status: the chosen status and
//                       description are sent again and the sound set of the
//                       status is loaded anew. A chosen 2 counts as 1 here:
//                       it only ever means "1, while the window was not
//                       active", and the window is active again.
//   screen saver on     3, unless the user chose 4 or 5 (their own choice
//                       of who may reach them stays); the chosen status stays
//   screen saver off    with the window active and 3 in effect: as an
//                       activation (the saver gave the window back);
//                       otherwise the next rule check restores
//   rule check          the last rule in file order whose program runs is
//                       in effect: its status goes out with its "Descr_"
//                       description and the status's sound set is loaded,
//                       unless it was applied last time and its status is
//                       still in effect (nothing is sent again). No match:
//                       the chosen description and, when it differs, the
//                       chosen status (no sound set), except that 3 stays
//                       while the screen saver runs. A rule whose value
//                       does not begin with a status code 1 to 5 matches
//                       nothing.
//
// While the window loses the activation with the saver's 3 in effect, the
// chosen 1 becomes 2 without a send, so the restores after the saver bring
// back 2 and not "active".

#include <functional>
#include <string>
#include <vector>

#include "chat/InputPrompt.h"
#include "platform/IniDocument.h"

#include "net/PeerStatus.h"

namespace kelvo {

class ChatSession;
class MessageCatalogue;

// What the window shows of the status, and its rule timer.
class StatusDisplay {
public:
    virtual ~StatusDisplay() = default;
    // The status button's picture: an index of StatusIconIndex.
    virtual void ShowStatusIcon(int iconIndex) = 0;
    // The current sound list takes the status's set from chat.ini
    // (SoundNotifier::SoundSetSection; a status without a set keeps the
    // list), and the mute button follows the list.
    virtual void LoadSoundSet(PeerStatus status) = 0;
    // The rule timer: StatusModes::CheckProgramRules every kRuleCheckIntervalMs while on.
    virtual void SetRuleTimer(bool on) = 0;
};

struct StatusMenuItem {
    PeerStatus Code = PeerStatus::Active;
    std::string Caption;  // Windows-1251
    int Icon = -1;
    bool Checked = false;
    bool operator==(const StatusMenuItem&) const = default;
};

class StatusModes {
public:
    static constexpr int kRuleCheckIntervalMs = 10 * 1000;

    // The catalogue is read at each use, so a language change shows at the
    // next menu. chat.ini is read and written at iniPath (state4, state5).
    StatusModes(ChatSession& session, std::string iniPath, const MessageCatalogue& catalogue,
                StatusDisplay& display);

    // Section STATES in file order: program = status, "Descr_" + program =
    // description. The settings dialog edits this list.
    std::vector<IniKeyValue> Rules;
    // The executable file names of the running processes (Windows-1251);
    // ListRunningPrograms in the program, a fake list in tests.
    std::function<std::vector<std::string>()> RunningPrograms;

    // After the network start-up: the engine's status and description become
    // the chosen ones, and the status button shows them.
    void Start();

    // The status menu: active, do not disturb and offline; the chosen one is checked and
    // carries its description. The status button shows the chosen item.
    std::vector<StatusMenuItem> StatusMenu();
    // A status menu item picked (active, do not disturb or offline); `ask`
    // shows the input box for the last two.
    void PickStatus(PeerStatus status, const AskText& ask);

    // The window's activation changes (a deactivation while minimised is an
    // activation).
    void Activated();
    void Deactivated();
    // The session's screen-saver signal.
    void ScreenSaver(bool active);
    // Run by the rule timer: the last rule whose program runs sets the
    // status; with none running, the chosen status comes back.
    void CheckProgramRules();

    PeerStatus ChosenStatus() const { return chosenStatus_; }
    const std::string& ChosenDescr() const { return chosenDescr_; }
    // MyState for SaveSettings: a chosen away is saved as active.
    PeerStatus StatusToSave() const { return chosenStatus_ == PeerStatus::Away ? PeerStatus::Active : chosenStatus_; }
    // The chosen status with a chosen away read as the active it stands for: the
    // status chosen by hand, whose sound set the settings dialog edits live.
    PeerStatus HandChosenStatus() const { return StatusToSave(); }
    bool WindowActive() const { return windowActive_; }
    bool ScreenSaverActive() const { return saverActive_; }
    const std::string& LastRuleProgram() const { return lastRuleProgram_; }

private:
    // Sends the status with the description. The engine keeps the whole
    // description and cuts only what goes on the wire.
    void Send(PeerStatus status, const std::string& descr);
    // Sends the status with the description in force.
    void Send(PeerStatus status);
    void RestoreChosen();
    // The description of the rule set "Descr_" + program, if there is one.
    const std::string* DescrFor(const std::string& program) const;

    ChatSession& session_;
    std::string iniPath_;
    const MessageCatalogue& catalogue_;
    StatusDisplay& display_;

    PeerStatus chosenStatus_ = PeerStatus::Active;
    std::string chosenDescr_ = " ";
    bool windowActive_ = false;
    bool saverActive_ = false;
    std::string lastRuleProgram_;
};

} // namespace kelvo
