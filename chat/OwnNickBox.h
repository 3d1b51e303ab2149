#pragma once
// The own-nick box: an editable drop-down whose items are the nicks used
// before and whose text is the nick in use. Typing alone changes nothing;
// Enter or a pick from the list sets the nick.

#include <functional>
#include <string>
#include <vector>

namespace kelvo {

class ChatSession;
class MessageCatalogue;

class OwnNickBox {
public:
    // `items` from MyNicks.
    OwnNickBox(ChatSession& session, const MessageCatalogue& catalogue, std::vector<std::string> items);

    // A red line on the console when the engine refuses the nick.
    std::function<void(const std::string& line)> ConsoleAdd;

    // Enter in the box with its text (Windows-1251): a text that is not
    // blank becomes the nick exactly as typed, leading and trailing blanks
    // included, and the nick in use joins the items unless they hold it
    // (letter case ignored). Returns the text the box shows afterwards: a
    // blank text gives the nick in use back.
    std::string Enter(const std::string& boxText);
    // A pick from the list: the same, except that no item is added.
    std::string Pick(const std::string& item);

    // For MyNicks; they only grow.
    const std::vector<std::string>& Items() const { return items_; }

private:
    std::string Apply(const std::string& text, bool remember);

    ChatSession& session_;
    const MessageCatalogue& catalogue_;
    std::vector<std::string> items_;
};

} // namespace kelvo
