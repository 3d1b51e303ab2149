#pragma once
// Every engine event as one line of text, so a test can compare what was
// raised, in order, with one expectation.

#include <string>
#include <vector>

#include "net/ukelvo.h"

namespace kelvo::testing {

inline std::string Join(const TMStigs& fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) out += (i ? "|" : "") + fields[i];
    return out;
}

struct EventLog {
    std::vector<std::string> lines;
    void Wire(TKelvo& e) {
        e.OnNewUser = [this](const TMStigs& f, const std::string& a) { Add("NewUser " + Join(f) + " " + a); };
        e.OnUserExit = [this](const TMStigs& f, const std::string& a) { Add("UserExit " + Join(f) + " " + a); };
        e.OnTopicChange = [this](const std::string& c) { Add("TopicChange " + c); };
        e.OnChatLine = [this](const TMStigs& f, const std::string& c, const std::string& t) {
            Add("ChatLine " + f[0] + " " + c + " " + t);
        };
        e.OnPrivateMessage = [this](const TMStigs& f, const std::string& t, const std::string& a) {
            Add("Private " + f[0] + " " + t + " " + a);
        };
        e.OnMultiMessage = [this](const TMStigs& f, const std::string& t, const std::string& a) {
            Add("Multi " + f[0] + " " + t + " " + a);
        };
        e.OnConfirm = [this](const AChuvakInfo& p, uint16_t code) {
            Add("Confirm " + p.Nick + " " + std::to_string(code));
        };
        e.OnUserLost = [this](const std::string& n, const AChuvakInfo& p) { Add("UserLost " + n + " " + p.Address); };
        e.OnUserStatus = [this](const AChuvakInfo& p, char previous) {
            Add("UserStatus " + p.Nick + " " + p.Status + " " + p.StatusDescr + " was " + previous);
        };
        e.OnLogLine = [this](const std::string& t) { Add("LogLine " + t); };
        e.OnNickChange = [this](const TMStigs& f, const std::string& n, const std::string& a) {
            Add("NickChange " + f[0] + ">" + n + " " + a);
        };
        e.OnUserInfo = [this](const TMStigs& f, const std::string& i, const std::string& a) {
            Add("UserInfo " + f[0] + " " + i + " " + a);
        };
        e.OnSendFailed = [this] { Add("SendFailed"); };
        e.OnBell = [this](const AChuvakInfo& p, int n) { Add("Bell " + p.Nick + " " + std::to_string(n)); };
    }
    void Add(std::string line) { lines.push_back(std::move(line)); }
    std::vector<std::string> Take() {
        auto out = std::move(lines);
        lines.clear();
        return out;
    }
};

} // namespace kelvo::testing
