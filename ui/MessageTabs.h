#pragma once
// The message tab row under the composer: the composer page "~" first,
// then one tab per conversation. A switch lets the page left drop its
// protected text, saves it and shows the new one. Releasing the right
// button over the selected conversation tab offers "Закрыть" and
// "Отправить"; closing the last tab selects the one before it, closing one
// in the middle the one that moved into its place. A conversation tab
// has a tip that says how its page is sent or closed. The row keeps its
// selected tab in view, so a new tab may open past its right end: the
// row's right arrow is then marked until the tab has been seen (shown in
// the row, or selected).

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include <QPoint>

#include "chat/Conversation.h"

class QMenu;
class QObject;
class QTabBar;

namespace kelvo {

class ImageList;
class PageStore;
enum class IconRole : int;

class MessageTabs {
public:
    MessageTabs(PageStore& store, QTabBar& row, const ImageList& images, QMenu& messageTabMenu);
    ~MessageTabs();

    std::function<void()> FocusComposer;
    // Sends the shown conversation page (true when sent).
    std::function<bool()> SendShownPage;
    // Another page is shown now (a switch, a close).
    std::function<void()> PageChanged;
    // The tip of a conversation tab, in the catalogue's language.
    std::function<std::string()> PageTip;

    // The row switched tabs by itself.
    void RowChanged(int index);
    void MousePressed();
    void MouseReleased(Qt::MouseButton button, const QPoint& position);
    // The menu of the selected conversation tab, at a point of the screen;
    // nothing for "~" or another tab.
    void OpenMenu(int index, const QPoint& globalPosition);
    // SelectMessageTab: false, with nothing done, for an index past the row.
    bool Select(int index);
    // "Закрыть": the selected conversation tab and its page go; "~" stays.
    void CloseCurrent();
    // "Отправить": sends, then closes the tab whatever the sending gave.
    void SendAndClose();
    // A conversation tab at the end, not selected, with its page and the
    // caption as its title; a conversation that has a page adds nothing,
    // so tab i stays page i (a person's page takes the address it writes
    // from now).
    bool AddConversation(const Conversation& conversation, const std::string& caption, IconRole icon);
    // The name of the page that shows the conversation; empty when none does.
    std::string PageOf(const Conversation& conversation) const;
    // The conversation a message page shows; nullptr for "~" or no page.
    const Conversation* ConversationOf(std::string_view page) const;
    // A peer took a new nick: its person page follows it, title included.
    void PeerRenamed(const std::string& oldNick, const std::string& newNick);
    void RefreshIcons();
    // Whether the right arrow says that a tab not seen yet lies past it.
    bool ArrowMarked() const { return arrowMarked_; }
    // Whether the page's tab says that a message came since it was last
    // selected (a person's page that was open already).
    bool Unread(std::string_view page) const { return unread_.contains(std::string(page)); }
    // The mark follows the row: what is shown in it now, what is selected.
    void UpdateArrowMark();

private:
    void SaveLeftPage();
    // Unread tabs take the mark colour; the selected one loses it.
    void UpdateUnreadMarks();

    PageStore& store_;
    QTabBar& row_;
    const ImageList& images_;
    QMenu& menu_;
    // Pages whose tabs opened past the row's end and have not been seen.
    std::set<std::string> unseen_;
    // Open pages with a message that came while another tab was selected.
    std::set<std::string> unread_;
    // What each message page shows, by page name. A person's page has a
    // name of its own, so it can follow the peer's nick.
    std::map<std::string, Conversation> conversations_;
    int personPages_ = 0;
    bool arrowMarked_ = false;
    std::unique_ptr<QObject> watch_;
};


} // namespace kelvo
