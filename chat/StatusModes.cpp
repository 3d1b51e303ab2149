#include "chat/StatusModes.h"

#include <optional>
#include <string_view>

#include "chat/ChatSession.h"
#include "chat/MessageCatalogue.h"
#include "chat/SaveSettings.h"
#include "chat/Settings.h"
#include "chat/StatusIcons.h"
#include "chat/TextTrim.h"
#include "platform/IniFile.h"
#include "platform/cp1251.h"

namespace kelvo {
namespace {

// A process's file name, whatever folder separator its path uses.
std::string_view FileNamePart(std::string_view path) {
    const std::size_t cut = path.find_last_of("\\:/");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

} // namespace

StatusModes::StatusModes(ChatSession& session, std::string iniPath, const MessageCatalogue& catalogue,
                         StatusDisplay& display)
    : session_(session), iniPath_(std::move(iniPath)), catalogue_(catalogue), display_(display) {}

void StatusModes::Send(PeerStatus status, const std::string& descr) { session_.SetStatus(status, descr); }

void StatusModes::Send(PeerStatus status) { session_.SendStatus(status); }

void StatusModes::Start() {
    if (session_.Running()) {
        chosenStatus_ = session_.OwnStatus();
        chosenDescr_ = session_.StatusText();
    }
    display_.ShowStatusIcon(StatusIconIndex(chosenStatus_));
}

std::vector<StatusMenuItem> StatusModes::StatusMenu() {
    std::vector<StatusMenuItem> items;
    for (PeerStatus code : {PeerStatus::Active, PeerStatus::DoNotDisturb, PeerStatus::Offline}) {
        StatusMenuItem item{code, catalogue_.StatusName(code), StatusIconIndex(code), false};
        if (code == chosenStatus_) {
            if (!IsBlank(chosenDescr_)) item.Caption += " (" + chosenDescr_ + ")";
            item.Checked = true;
            display_.ShowStatusIcon(item.Icon);
        }
        items.push_back(std::move(item));
    }
    return items;
}

void StatusModes::PickStatus(PeerStatus code, const AskText& ask) {
    if ((code != PeerStatus::Active && code != PeerStatus::DoNotDisturb && code != PeerStatus::Offline) || !session_.Running()) return;
    std::string descr = " ";
    if (code != PeerStatus::Active) {
        const IniFile file(iniPath_);
        InputPrompt prompt{catalogue_.Text("State"), catalogue_.StatusName(code),
                           code == PeerStatus::DoNotDisturb ? ReadState4(file.Document(), catalogue_)
                                       : ReadState5(file.Document(), catalogue_)};
        std::optional<std::string> answer = ask ? ask(prompt) : std::nullopt;
        descr = answer ? *answer : prompt.Initial;
        if (code == PeerStatus::DoNotDisturb)
            SaveState4(iniPath_, descr);
        else
            SaveState5(iniPath_, descr);
    }
    Send(code, descr);
    display_.LoadSoundSet(code);
    display_.ShowStatusIcon(StatusIconIndex(code));
    chosenDescr_ = session_.StatusText();
    chosenStatus_ = session_.OwnStatus();
}

void StatusModes::Deactivated() {
    windowActive_ = false;
    display_.SetRuleTimer(true);
    if (!session_.Running()) return;
    if (session_.OwnStatus() == PeerStatus::Active) {
        Send(PeerStatus::Away);
        chosenStatus_ = PeerStatus::Away;
    } else if (session_.OwnStatus() == PeerStatus::ScreenSaver && chosenStatus_ == PeerStatus::Active) {
        chosenStatus_ = PeerStatus::Away;
    }
}

void StatusModes::Activated() {
    windowActive_ = true;
    display_.SetRuleTimer(false);
    if (!session_.Running()) return;
    if (session_.OwnStatus() == PeerStatus::Away) {
        Send(PeerStatus::Active);
        chosenStatus_ = PeerStatus::Active;
        return;
    }
    RestoreChosen();
}

void StatusModes::RestoreChosen() {
    if (chosenStatus_ == PeerStatus::Away) chosenStatus_ = PeerStatus::Active;
    Send(chosenStatus_, chosenDescr_);
    display_.LoadSoundSet(session_.OwnStatus());
}

void StatusModes::ScreenSaver(bool active) {
    if (active == saverActive_) return;
    saverActive_ = active;
    if (!session_.Running()) return;
    if (active) {
        if (chosenStatus_ == PeerStatus::Active || chosenStatus_ == PeerStatus::Away) Send(PeerStatus::ScreenSaver);
        return;
    }
    if (windowActive_ && session_.OwnStatus() == PeerStatus::ScreenSaver) RestoreChosen();
}

const std::string* StatusModes::DescrFor(const std::string& program) const {
    const std::string key = std::string(kDescrPrefix) + program;
    const auto rule = FindKeyNoCase(Rules, key);
    return rule == Rules.end() ? nullptr : &rule->second;
}

void StatusModes::CheckProgramRules() {
    if (!session_.Running()) return;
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
    for (const IniKeyValue& rule : Rules)
        if (!rule.second.empty() && StatusFromCode(rule.second[0]) && runs(rule.first)) effective = &rule;

    if (!effective) {
        if (saverActive_ && session_.OwnStatus() == PeerStatus::ScreenSaver) return;
        if (session_.OwnStatus() != chosenStatus_)
            Send(chosenStatus_, chosenDescr_);
        else
            session_.SetStatusText(chosenDescr_);
        return;
    }
    const PeerStatus status = *StatusFromCode(effective->second[0]);
    if (effective->first == lastRuleProgram_ && status == session_.OwnStatus()) return;
    const std::string* descr = DescrFor(effective->first);
    Send(status, descr ? *descr : session_.StatusText());
    display_.LoadSoundSet(session_.OwnStatus());
    lastRuleProgram_ = effective->first;
}

} // namespace kelvo
