#pragma once
// The chat view's mouse: releasing the right button opens ChatViewMenu
// ("Скопировать в редактор (средняя кнопка мыши)", "Очистить", and over a web, FTP or
// mail link also one that copies its address), releasing the middle
// button copies the selection into the composer as the first item does.
// Resting over such a link shows its whole address as the tip. The Menu
// key opens the same menu at the caret, for the link the caret is in.

#include <QObject>
#include <QPoint>
#include <QUrl>

#include <functional>
#include <optional>

class QAction;
class QMenu;

namespace kelvo {

class RichTextControl;
class PageStore;

class ChatViewMouse : public QObject {
    Q_OBJECT

public:
    ChatViewMouse(RichTextControl& view, RichTextControl& composer, PageStore& channelStore,
                  PageStore& messageStore, QMenu& chatViewMenu);

    std::function<void()> FocusComposer;
    // The text of the item that copies a link's address, asked for each
    // time the menu opens (the language may have changed).
    std::function<QString()> CopyLinkText;

    // Copy to the composer: the selection, smileys back as their codes, goes into the
    // composer at its caret. Nothing happens without a selection.
    void CopyToComposer();
    // Clear: the shown page is emptied.
    void Clear();
    // The web, FTP or mail link at a point of the view's viewport.
    std::optional<QUrl> AddressAt(const QPoint& point) const;
    // The menu at a point of the screen; with an address, its first item
    // copies it.
    void OpenMenu(const std::optional<QUrl>& address, const QPoint& globalPosition);
    // The menu from the keyboard: at the caret, for the link the caret is in.
    void OpenMenuAtCaret();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RichTextControl& view_;
    RichTextControl& composer_;
    PageStore& channelStore_;
    PageStore& messageStore_;
    QMenu& menu_;
    QAction* copyLink_;
    QUrl menuAddress_;
};

} // namespace kelvo
