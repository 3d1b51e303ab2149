#pragma once
// What the composer hands the send operations, and the one thing they ask
// of it in return: a new message page. The window implements it over the
// composer control and its message store; tests implement it with a
// recorder. Texts are the program's Windows-1251 strings.

#include <optional>
#include <string>

#include "chat/ChatScreen.h"
#include "chat/Conversation.h"

namespace kelvo {

// The message page the composer shows.
struct MessagePageView {
    std::string Page;           // the page's name in the message store
    Conversation With;          // whom it talks to
};

// A message page to open.
struct NewMessagePage {
    Conversation With;
    IconRole Icon = IconRole::Private;
    bool operator==(const NewMessagePage&) const = default;
};

// What the composer hands down when the user sends: one value, rendered
// once, that says what was written and where it goes.
struct ComposedText {
    std::string Markup;  // the content as markup (colour markers, smiley codes), trimmed at both ends
    std::string Plain;   // the text as it reads, for the console commands
    std::string Channel; // the selected channel tab's caption; "#" while the console is selected
    std::optional<MessagePageView> Page; // the message page shown; none while the composer shows "~"
};

// Opens message pages in the window.
class Composer {
public:
    virtual ~Composer() = default;

    // Saves the shown page, adds a message tab with the conversation's
    // caption at the end of the row and selects it, creates the message
    // page (kind message page, half the chat panel high), shows it and
    // gives the composer the focus.
    virtual void OpenMessagePage(const NewMessagePage& page) = 0;
};

} // namespace kelvo
