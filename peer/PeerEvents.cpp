#include "peer/PeerEvents.h"

#include "chat/ChatSession.h"
#include "peer/EventLine.h"

namespace kelvo {

namespace {

const std::string& Field(const Fields& fields, size_t index) {
    static const std::string empty;
    return index < fields.size() ? fields[index] : empty;
}

std::string ChannelList(const Fields& fields) {
    std::string list;
    for (size_t i = 3; i < fields.size(); ++i) {
        if (i > 3) list += ',';
        list += fields[i];
    }
    return list;
}

} // namespace

void WirePeerEvents(ChatSession& session, LinePrinter print) {
    ChatEvents& events = session.Events;
    ChatSession* s = &session;
    events.OnNewUser = [print](const Fields& f, const std::string& address) {
        print(EventLine("OnNewUser", {{"address", address}, {"nick", Field(f, 0)}, {"status", Field(f, 1)},
                                      {"topic", Field(f, 2)}, {"channels", ChannelList(f)}}));
    };
    events.OnUserExit = [print](const Fields& f, const std::string& address) {
        print(EventLine("OnUserExit", {{"address", address}, {"nick", Field(f, 0)}}));
    };
    events.OnTopicChange = [print](const std::string& channel, const std::optional<ChannelTopic>& topic) {
        print(EventLine("OnTopicChange", {{"channel", channel},
                                          {"topic", topic ? topic->TopicText : std::string()},
                                          {"nick", topic ? topic->SetterNick : std::string()}}));
    };
    events.OnChatLine = [print](const Fields& f, const std::string& channel, const std::string& text) {
        print(EventLine("OnChatLine", {{"nick", Field(f, 0)}, {"channel", channel}, {"text", text}}));
    };
    events.OnPrivateMessage = [print](const Fields& f, const std::string& text, const std::string& address) {
        print(EventLine("OnPrivateMessage", {{"address", address}, {"nick", Field(f, 0)}, {"text", text}}));
    };
    events.OnMultiMessage = [print](const Fields& f, const std::string& text, const std::string& address) {
        print(EventLine("OnMultiMessage", {{"address", address}, {"nick", Field(f, 0)}, {"text", text}}));
    };
    events.OnConfirm = [print](const PeerInfo& peer, uint16_t code) {
        print(EventLine("OnConfirm",
                        {{"address", peer.Address}, {"nick", peer.Nick}, {"code", std::to_string(code)}}));
    };
    events.OnUserLost = [print](const PeerInfo& peer) {
        print(EventLine("OnUserLost", {{"address", peer.Address}, {"nick", peer.Nick}}));
    };
    events.OnUserStatus = [print](const PeerInfo& peer, char previous) {
        print(EventLine("OnUserStatus", {{"address", peer.Address}, {"nick", peer.Nick},
                                         {"status", std::string(1, peer.Status)},
                                         {"previous", previous ? std::string(1, previous) : std::string()},
                                         {"description", peer.StatusDescr}}));
    };
    events.OnLogLine = [print](const std::string& text) { print(EventLine("OnLogLine", {{"text", text}})); };
    events.OnNickChange = [print](const Fields& f, const std::string& newNick, const std::string& address) {
        print(EventLine("OnNickChange", {{"address", address}, {"old", Field(f, 0)}, {"new", newNick}}));
    };
    events.OnUserInfo = [print](const Fields& f, const std::string& info, const std::string& address) {
        print(EventLine("OnUserInfo", {{"address", address}, {"nick", Field(f, 0)}, {"info", info}}));
    };
    events.OnSendFailed = [print] { print(EventLine("OnSendFailed")); };
    events.OnBell = [print](const PeerInfo& peer, int number) {
        print(EventLine("OnBell",
                        {{"address", peer.Address}, {"nick", peer.Nick}, {"number", std::to_string(number)}}));
    };
    events.OnUsersChanged = [print, s] {
        print(EventLine("OnUsersChanged", {{"count", std::to_string(s->PeerCount())}}));
    };
    events.ConsoleAdd = [print](const std::string& line) { print(EventLine("console", {{"line", line}})); };
}

} // namespace kelvo
