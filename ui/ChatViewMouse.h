#pragma once
// The chat view's mouse: releasing the right button opens ChatViewMenu
// ("Скопировать в редактор (Mouse3)", "Очистить"), releasing the middle
// button copies the selection into the composer as the first item does.

#include <QObject>

#include <functional>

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

    // Copy to the composer: the selection, smileys back as their codes, goes into the
    // composer at its caret. Nothing happens without a selection.
    void CopyToComposer();
    // Clear: the shown page is emptied.
    void Clear();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RichTextControl& view_;
    RichTextControl& composer_;
    PageStore& channelStore_;
    PageStore& messageStore_;
    QMenu& menu_;
};

} // namespace kelvo
