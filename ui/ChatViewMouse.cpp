/*
 * Handles the mouse on the chat view: a right click opens the view's menu, a middle click copies
 * the selection to the composer, and hovering over a link shows its address. Mouse and keyboard
 * menus share OpenMenu, which puts the copy item on top only when there is a link. The address
 * waits in a member until that item is triggered.
 */
#include "ui/ChatViewMouse.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QToolTip>

#include <algorithm>

#include "richtext/RichTextControl.h"
#include "ui/SafeLink.h"
#include "view/PageStore.h"

namespace kelvo {

ChatViewMouse::ChatViewMouse(RichTextControl& view, RichTextControl& composer, PageStore& channelStore,
                             PageStore& messageStore, QMenu& chatViewMenu)
    : view_(view), composer_(composer), channelStore_(channelStore), messageStore_(messageStore), menu_(chatViewMenu),
      copyLink_(new QAction(&chatViewMenu)) {
    copyLink_->setObjectName(QStringLiteral("CopyLinkAddressAction"));
    copyLink_->setText(QStringLiteral("Copy link address"));
    connect(copyLink_, &QAction::triggered, this, [this] {
        QApplication::clipboard()->setText(menuAddress_.toString(QUrl::FullyEncoded));
    });
    // A text view gets its mouse and tip events on the viewport, so the filter has to sit there.
    view_.viewport()->installEventFilter(this);
}

namespace {

// The link of the characters on either side of a place between two.
std::optional<QUrl> AddressBeside(const RichTextControl& view, int between) {
    // For a caret at 7, just after a link on characters 2 to 6, character 7 has no link and 6 is
    // used. The first character that has one decides; the other is then not tried.
    for (int position : {between, between - 1}) {
        if (position < 0 || !view.CharAddressLink(position)) continue;
        return OpenableLink(view.LinkAt(position));
    }
    return std::nullopt;
}

} // namespace

std::optional<QUrl> ChatViewMouse::AddressAt(const QPoint& point) const {
    // cursorForPosition returns the nearest place even for a point in blank space, so without this
    // test a click beyond the end of a line could hit the link that ends it.
    if (view_.anchorAt(point).isEmpty()) return std::nullopt;
    return AddressBeside(view_, view_.cursorForPosition(point).position());
}

void ChatViewMouse::OpenMenu(const std::optional<QUrl>& address, const QPoint& globalPosition) {
    // The item may still be there from the last opening, when it belonged to another link.
    menu_.removeAction(copyLink_);
    if (address) {
        menuAddress_ = *address;
        if (CopyLinkText) copyLink_->setText(CopyLinkText());
        const QList<QAction*> items = menu_.actions();
        menu_.insertAction(items.isEmpty() ? nullptr : items.front(), copyLink_);
    }
    menu_.popup(globalPosition);
}

void ChatViewMouse::OpenMenuAtCaret() {
    // With a selection starting at 4 the place is 5, so characters 5 and 4 are tried and not 3,
    // which lies outside the selection.
    const int caret = view_.SelLength() > 0 ? view_.SelStart() + 1 : view_.SelStart();
    OpenMenu(AddressBeside(view_, caret), view_.viewport()->mapToGlobal(view_.cursorRect().bottomLeft()));
}

bool ChatViewMouse::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_.viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* release = static_cast<QMouseEvent*>(event);
        if (release->button() == Qt::RightButton) {
            OpenMenu(AddressAt(release->position().toPoint()), release->globalPosition().toPoint());
            return true;
        }
        if (release->button() == Qt::MiddleButton) {
            CopyToComposer();
            return true;
        }
    }
    if (watched == view_.viewport() && event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (const std::optional<QUrl> address = AddressAt(help->pos()))
            QToolTip::showText(help->globalPos(), address->toString(), view_.viewport());
        else
            QToolTip::hideText();
        // Taken even when there is no link, so the view does not handle the tip event itself.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void ChatViewMouse::CopyToComposer() {
    // With nothing selected the composer keeps its own selection, which would otherwise be
    // replaced.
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
