#pragma once
// The message tab row under the composer: the composer page "~" first,
// then one tab per conversation. A switch lets the page left drop its
// protected text, saves it and shows the new one. Releasing the right
// button over the selected conversation tab offers "Закрыть" and
// "Отправить"; closing the last tab selects the one before it, closing one
// in the middle the one that moved into its place.

#include <functional>
#include <string>

#include <QPoint>

class QMenu;
class QTabBar;

namespace kelvo {

class ImageList;
class PageStore;
enum class IconRole : int;

class MessageTabs {
public:
    MessageTabs(PageStore& store, QTabBar& row, const ImageList& images, QMenu& messageTabMenu);

    std::function<void()> FocusComposer;
    // Sends the shown conversation page (true when sent).
    std::function<bool()> SendShownPage;
    // Another page is shown now (a switch, a close).
    std::function<void()> PageChanged;

    // The row switched tabs by itself.
    void RowChanged(int index);
    void MousePressed();
    void MouseReleased(Qt::MouseButton button, const QPoint& position);
    // SelectMessageTab: false, with nothing done, for an index past the row.
    bool Select(int index);
    // "Закрыть": the selected conversation tab and its page go; "~" stays.
    void CloseCurrent();
    // "Отправить": sends, then closes the tab whatever the sending gave.
    void SendAndClose();
    // A conversation tab at the end, not selected, with its page; a
    // caption that already names a page adds nothing, so tab i stays page i.
    bool AddConversation(const std::string& caption, IconRole icon, const std::string& recipients,
                         bool multiAddress);
    void RefreshIcons();

private:
    void SaveLeftPage();

    PageStore& store_;
    QTabBar& row_;
    const ImageList& images_;
    QMenu& menu_;
};

} // namespace kelvo
