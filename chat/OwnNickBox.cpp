#include "chat/OwnNickBox.h"

#include <algorithm>

#include "chat/ChatSession.h"
#include "chat/MessageCatalogue.h"
#include "chat/TextTrim.h"
#include "net/Datagram.h"
#include "platform/cp1251.h"

namespace kelvo {

OwnNickBox::OwnNickBox(ChatSession& session, const MessageCatalogue& catalogue, std::vector<std::string> items)
    : session_(session), catalogue_(catalogue), items_(std::move(items)) {}

std::string OwnNickBox::Enter(const std::string& boxText) { return Apply(boxText, true); }

std::string OwnNickBox::Pick(const std::string& item) { return Apply(item, false); }

std::string OwnNickBox::Apply(const std::string& text, bool remember) {
    if (TrimControlsView(text).empty()) return session_.OwnNick();
    if (text.size() > MaxOwnNickSize) {
        // A nick that does not fit into a datagram: the nick in use stays,
        // and the box says so instead of showing a nick nobody sees.
        if (ConsoleAdd) ConsoleAdd("#^FF0000" + catalogue_.Text("TextTooLong"));
        return session_.OwnNick();
    }
    // The nick in use again (the box's list picked after an Enter, say):
    // peers would only be told of a change from a nick to itself.
    if (text != session_.OwnNick()) session_.SetNick(text);
    if (remember) {
        const std::string nick = session_.OwnNick();
        const bool known = std::any_of(items_.begin(), items_.end(),
                                       [&](const std::string& item) { return Cp1251EqualNoCase(item, nick); });
        if (!known) items_.push_back(nick);
    }
    return text;
}

} // namespace kelvo
