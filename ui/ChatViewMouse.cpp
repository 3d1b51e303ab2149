#include "ui/ChatViewMouse.h"

#include <QMenu>
#include <QMouseEvent>

#include <algorithm>

#include "richtext/RichTextControl.h"
#include "view/PageStore.h"

namespace kelvo {

ChatViewMouse::ChatViewMouse(RichTextControl& view, RichTextControl& composer, PageStore& channelStore,
                             PageStore& messageStore, QMenu& chatViewMenu)
    : view_(view), composer_(composer), channelStore_(channelStore), messageStore_(messageStore), menu_(chatViewMenu) {
    view_.viewport()->installEventFilter(this);
}

bool ChatViewMouse::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_.viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* release = static_cast<QMouseEvent*>(event);
        if (release->button() == Qt::RightButton) {
            menu_.popup(release->globalPosition().toPoint());
            return true;
        }
        if (release->button() == Qt::MiddleButton) {
            CopyToComposer();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ChatViewMouse::CopyToComposer() {
    if (view_.SelLength() <= 0) return;
    const std::string markup = channelStore_.SelectionAsMarkup(false);
    composer_.ReplaceSelection(markup);
    // Rendering shortens what was inserted (markers go, codes become
    // pictures) but not what follows it: the caret keeps its distance from
    // the end.
    const int fromEnd = composer_.TextLength() - composer_.SelStart();
    if (FocusComposer) FocusComposer();
    messageStore_.RenderMarkup();
    composer_.SetSelection(std::max(0, composer_.TextLength() - fromEnd), 0);
}

void ChatViewMouse::Clear() { channelStore_.ClearCurrent(); }

} // namespace kelvo
