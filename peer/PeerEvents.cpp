#include "peer/PeerEvents.h"

#include <algorithm>
#include <memory>

#include "net/ukelvo.h"
#include "peer/EventLine.h"

namespace kelvo {

namespace {

const std::string& Field(const TMStigs& fields, size_t index) {
    static const std::string empty;
    return index < fields.size() ? fields[index] : empty;
}

std::string ChannelList(const TMStigs& fields) {
    std::string list;
    for (size_t i = 3; i < fields.size(); ++i) {
        if (i > 3) list += ',';
        list += fields[i];
    }
    return list;
}

} // namespace

void WirePeerEvents(TKelvo& engine, LinePrinter print, std::function<void()> onSendFailed) {
    TKelvo* e = &engine;
    engine.OnNewUser = [print](const TMStigs& f, const std::string& address) {
        print(EventLine("OnNewUser", {{"address", address}, {"nick", Field(f, 0)}, {"status", Field(f, 1)},
                                      {"topic", Field(f, 2)}, {"channels", ChannelList(f)}}));
    };
    engine.OnUserExit = [print](const TMStigs& f, const std::string& address) {
        print(EventLine("OnUserExit", {{"address", address}, {"nick", Field(f, 0)}}));
    };
    engine.OnTopicChange = [print, e](const std::string& channel) {
        const TChanel* topic = e->FindTopic(channel);
        print(EventLine("OnTopicChange", {{"channel", channel},
                                          {"topic", topic ? topic->TopicText : std::string()},
                                          {"nick", topic ? topic->SetterNick : std::string()}}));
    };
    engine.OnChatLine = [print](const TMStigs& f, const std::string& channel, const std::string& text) {
        print(EventLine("OnChatLine", {{"nick", Field(f, 0)}, {"channel", channel}, {"text", text}}));
    };
    engine.OnPrivateMessage = [print](const TMStigs& f, const std::string& text, const std::string& address) {
        print(EventLine("OnPrivateMessage", {{"address", address}, {"nick", Field(f, 0)}, {"text", text}}));
    };
    engine.OnMultiMessage = [print](const TMStigs& f, const std::string& text, const std::string& address) {
        print(EventLine("OnMultiMessage", {{"address", address}, {"nick", Field(f, 0)}, {"text", text}}));
    };
    engine.OnConfirm = [print](const AChuvakInfo& peer, uint16_t code) {
        print(EventLine("OnConfirm",
                        {{"address", peer.Address}, {"nick", peer.Nick}, {"code", std::to_string(code)}}));
    };
    engine.OnUserLost = [print](const std::string& nick, const AChuvakInfo& peer) {
        print(EventLine("OnUserLost", {{"address", peer.Address}, {"nick", nick}}));
    };
    engine.OnUserStatus = [print](const AChuvakInfo& peer, char previous) {
        print(EventLine("OnUserStatus", {{"address", peer.Address}, {"nick", peer.Nick},
                                         {"status", std::string(1, peer.Status)},
                                         {"previous", previous ? std::string(1, previous) : std::string()},
                                         {"description", peer.StatusDescr}}));
    };
    engine.OnLogLine = [print](const std::string& text) { print(EventLine("OnLogLine", {{"text", text}})); };
    engine.OnNickChange = [print](const TMStigs& f, const std::string& newNick, const std::string& address) {
        print(EventLine("OnNickChange", {{"address", address}, {"old", Field(f, 0)}, {"new", newNick}}));
    };
    engine.OnUserInfo = [print](const TMStigs& f, const std::string& info, const std::string& address) {
        print(EventLine("OnUserInfo", {{"address", address}, {"nick", Field(f, 0)}, {"info", info}}));
    };
    engine.OnSendFailed = [print, onSendFailed] {
        print(EventLine("OnSendFailed"));
        if (onSendFailed) onSendFailed();
    };
    engine.OnBell = [print](const AChuvakInfo& peer, int number) {
        print(EventLine("OnBell",
                        {{"address", peer.Address}, {"nick", peer.Nick}, {"number", std::to_string(number)}}));
    };
    // Printed only when who is in the table, or under which nick, changed
    // since the last line: the table also reports changes that cancel out.
    auto printed = std::make_shared<std::vector<std::pair<std::string, std::string>>>();
    engine.Users.OnUsersChanged = [print, printed](const TUsers::UserList& users) {
        const bool same = printed->size() == users.size() &&
                          std::equal(users.begin(), users.end(), printed->begin(), [](const auto& e, const auto& p) {
                              return e->Address == p.first && e->Nick == p.second;
                          });
        if (same) return;
        printed->clear();
        for (const auto& e : users) printed->emplace_back(e->Address, e->Nick);
        print(EventLine("OnUsersChanged", {{"count", std::to_string(users.size())}}));
    };
}

} // namespace kelvo
