/*
 * Decides which status and description the engine sends, from menu picks, window activation, the
 * screen saver and the program rules. chosenStatus_ and chosenDescr_ hold what to come back to,
 * while the engine's OwnStatus tells what is in effect now; automatic changes compare the two. A
 * rule or the saver changes only the engine's side, so RestoreChosen and a rule check without a
 * match can undo it. Start has to run after the session is up, or the defaults remain chosen.
 */
#include "chat/StatusModes.h"

#include <optional>
#include <string_view>

#include "chat/ChatSession.h"
#include "chat/MessageCatalogue.h"
#include "chat/SaveSettings.h"
#include "chat/Settings.h"
#include "chat/StatusIcons.h"
#include "chat/TextTrim.h"
#include "net/ukelvo.h"
#include "platform/IniFile.h"
#include "platform/cp1251.h"

namespace kelvo {
namespace {

// A process's file name, whatever folder separator its path uses.
std::string_view FileNamePart(std::string_view path) {
    // The colon covers a path with a drive but no folder: "C:play.exe" gives "play.exe", as
    // "C:\games\play.exe" does.
    const std::size_t cut = path.find_last_of("\\:/");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

bool IsStatusCode(char c) { return c >= '1' && c <= '5'; }

} // namespace

StatusModes::StatusModes(ChatSession& session, std::string iniPath, const MessageCatalogue& catalogue,
                         StatusDisplay& display)
    : session_(session), iniPath_(std::move(iniPath)), catalogue_(catalogue), display_(display) {}

TKelvo& StatusModes::Engine() { return session_.Engine(); }

// The description is stored first, so it is in place when SetStatus runs.
void StatusModes::Send(char status, const std::string& descr) {
    Engine().StatusDescr = descr;
    Engine().SetStatus(status);
}

void StatusModes::Send(char status) { Engine().SetStatus(status); }

void StatusModes::Start() {
    if (session_.Running()) {
        chosenStatus_ = Engine().OwnStatus();
        chosenDescr_ = Engine().StatusDescr;
    }
    display_.ShowStatusIcon(StatusIconIndex(chosenStatus_));
}

std::vector<StatusMenuItem> StatusModes::StatusMenu() {
    std::vector<StatusMenuItem> items;
    for (char code : {'1', '4', '5'}) {
        StatusMenuItem item{code, catalogue_.Text(std::string("WinState") + code), StatusIconIndex(code), false};
        // While the chosen status is 2, no item matches: nothing is checked and the button keeps
        // its picture.
        if (code == chosenStatus_) {
            if (!IsBlank(chosenDescr_)) item.Caption += " (" + chosenDescr_ + ")";
            item.Checked = true;
            display_.ShowStatusIcon(item.Icon);
        }
        items.push_back(std::move(item));
    }
    return items;
}

void StatusModes::PickStatus(char code, const AskText& ask) {
    if ((code != '1' && code != '4' && code != '5') || !session_.Running()) return;
    std::string descr = " ";
    if (code != '1') {
        const IniFile file(iniPath_);
        InputPrompt prompt{catalogue_.Text("State"), catalogue_.Text(std::string("WinState") + code),
                           code == '4' ? ReadState4(file.Document(), catalogue_)
                                       : ReadState5(file.Document(), catalogue_)};
        std::optional<std::string> answer = ask ? ask(prompt) : std::nullopt;
        // A cancel, or no ask function, takes the offered text; an empty answer is still an answer
        // and is kept.
        descr = answer ? *answer : prompt.Initial;
        if (code == '4')
            SaveState4(iniPath_, descr);
        else
            SaveState5(iniPath_, descr);
    }
    Send(code, descr);
    display_.LoadSoundSet(code);
    display_.ShowStatusIcon(StatusIconIndex(code));
    // Read back from the engine, so the chosen pair is what it really holds after the send.
    chosenDescr_ = Engine().StatusDescr;
    chosenStatus_ = Engine().OwnStatus();
}

void StatusModes::Deactivated() {
    windowActive_ = false;
    // Timer and flag follow the window even without a running session, so both are right once one
    // runs.
    display_.SetRuleTimer(true);
    if (!session_.Running()) return;
    if (Engine().OwnStatus() == '1') {
        Send('2');
        chosenStatus_ = '2';
    } else if (Engine().OwnStatus() == '3' && chosenStatus_ == '1') {
        // Example: the saver turned 1 into 3, then the window is left. The chosen status becomes
        // 2, and after the saver ends the next rule check finds 3 in effect and sends 2.
        chosenStatus_ = '2';
    }
}

void StatusModes::Activated() {
    windowActive_ = true;
    display_.SetRuleTimer(false);
    if (!session_.Running()) return;
    if (Engine().OwnStatus() == '2') {
        Send('1');
        chosenStatus_ = '1';
        return;
    }
    RestoreChosen();
}

void StatusModes::RestoreChosen() {
    if (chosenStatus_ == '2') chosenStatus_ = '1';
    // Must follow the change from 2 to 1 above, or the active window would go out as 2.
    Send(chosenStatus_, chosenDescr_);
    display_.LoadSoundSet(Engine().OwnStatus());
}

void StatusModes::ScreenSaver(bool active) {
    if (active == saverActive_) return;
    // Recorded before the session test, because CheckProgramRules reads the flag later.
    saverActive_ = active;
    if (!session_.Running()) return;
    if (active) {
        if (chosenStatus_ == '1' || chosenStatus_ == '2') Send('3');
        return;
    }
    if (windowActive_ && Engine().OwnStatus() == '3') RestoreChosen();
}

// The pointer leads into Rules and holds only until that list changes.
const std::string* StatusModes::DescrFor(const std::string& program) const {
    const std::string key = std::string(kDescrPrefix) + program;
    const auto rule = FindKeyNoCase(Rules, key);
    return rule == Rules.end() ? nullptr : &rule->second;
}

void StatusModes::CheckProgramRules() {
    if (!session_.Running()) return;
    TKelvo& engine = Engine();
    // The process list is read only when a usable rule asks for it: with no
    // rules (the default) a check costs nothing.
    std::optional<std::vector<std::string>> running;
    const auto runs = [&](const std::string& name) {
        if (!running) running = RunningPrograms ? RunningPrograms() : std::vector<std::string>{};
        for (const std::string& program : *running)
            if (Cp1251EqualNoCase(FileNamePart(program), name)) return true;
        return false;
    };
    // Of several matching rules the last one is in effect; only it is sent,
    // so peers do not see the status flip between them at every check.
    const IniKeyValue* effective = nullptr;
    // The empty test guards the [0], and runs comes last so that unusable values do not cause the
    // process list to be read. Only the first character counts: "4 lunch" means 4.
    for (const IniKeyValue& rule : Rules)
        if (!rule.second.empty() && IsStatusCode(rule.second[0]) && runs(rule.first)) effective = &rule;

    if (!effective) {
        if (saverActive_ && engine.OwnStatus() == '3') return;
        if (engine.OwnStatus() != chosenStatus_)
            Send(chosenStatus_, chosenDescr_);
        else
            engine.StatusDescr = chosenDescr_;
        return;
    }
    const char status = effective->second[0];
    // With a rule of 4 still in effect nothing is sent; if an activation brought back 1 meanwhile,
    // 4 differs from 1 and the rule is applied again.
    if (effective->first == lastRuleProgram_ && status == engine.OwnStatus()) return;
    const std::string* descr = DescrFor(effective->first);
    // A rule without a "Descr_" row keeps the description in force.
    Send(status, descr ? *descr : engine.StatusDescr);
    display_.LoadSoundSet(engine.OwnStatus());
    lastRuleProgram_ = effective->first;
}

} // namespace kelvo
