#pragma once
// What the send operations need of the composer and the message store,
// besides what ChatScreen gives (console tab, clearing the composer,
// message tab icons). The window implements it over the composer control,
// its message store and the channel tab row; tests implement it with a
// recorder. Texts are the program's Windows-1251 strings.

#include <optional>
#include <string>

#include "chat/ChatScreen.h"

namespace kelvo {

// The message page the composer shows.
struct MessagePageView {
    std::string Caption;     // its tab caption
    std::string Recipients;  // a comma list of addresses
    bool AllUsers = false;   // a message to all
};

// A message page to open.
struct NewMessagePage {
    std::string Caption;
    IconRole Icon = IconRole::Private;
    std::string Recipients;
    bool AllUsers = false;
    bool operator==(const NewMessagePage&) const = default;
};

class Composer {
public:
    virtual ~Composer() = default;

    // The shown page's content as markup (colour markers, smiley codes),
    // rendered first, with blanks and line ends removed at both ends.
    virtual std::string TextAsMarkup() = 0;
    // The shown page's text as it reads, for the console commands.
    virtual std::string PlainText() const = 0;
    // The selected channel tab's caption; "#" while the console is selected.
    virtual std::string SelectedChannel() const = 0;
    // The message page being shown, none while the composer shows "~".
    virtual std::optional<MessagePageView> ShownMessagePage() const = 0;
    // Saves the shown page, adds a message tab with the page's caption at
    // the end of the row and selects it, creates the message page (kind
    // message page, half the chat panel high) under that caption, shows it
    // and gives the composer the focus.
    virtual void OpenMessagePage(const NewMessagePage& page) = 0;
};

} // namespace kelvo
