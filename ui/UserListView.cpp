/*
 * Keeps a list widget and its model in step in both directions. Peer data goes into the model,
 * whose callbacks refill the rows, swap one icon or select one row; selection changes the user
 * makes travel back from the widget to the model. Both sides address an entry by its row number,
 * so the widget has to hold the entries in the model's order. A flag, set while this code changes
 * the widget's rows or selection, stops those changes from coming back as user input.
 */
#include "ui/UserListView.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHelpEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QToolTip>

#include "chat/MessageCatalogue.h"
#include "platform/cp1251_qt.h"
#include "ui/ImageList.h"

namespace kelvo {

namespace {

// The tip of the entry under the mouse, asked for when it is due (its
// seconds count up), and the right button's release over the list.
class ListViewportWatch : public QObject {
public:
    ListViewportWatch(QListWidget& list, std::function<std::string(int row)> tip,
                      std::function<void(const QPoint&)> menu)
        : QObject(&list), list_(list), tip_(std::move(tip)), menu_(std::move(menu)) {
        list.viewport()->installEventFilter(this);
    }

protected:
    // Returning true ends the event here, so the viewport does not go on to show a tip of its own
    // or handle the right button's release.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            const QListWidgetItem* item = list_.itemAt(help->pos());
            if (!item) {
                // Between the entries: what the list is, and its key.
                if (list_.toolTip().isEmpty()) QToolTip::hideText();
                else QToolTip::showText(help->globalPos(), list_.toolTip(), list_.viewport());
                return true;
            }
            const std::string text = tip_(list_.row(item));
            QToolTip::showText(help->globalPos(), FromCp1251(text).replace(QLatin1String("\r\n"), QLatin1String("\n")),
                               list_.viewport());
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            menu_(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QListWidget& list_;
    std::function<std::string(int)> tip_;
    std::function<void(const QPoint&)> menu_;
};

} // namespace

UserListView::UserListView(QListWidget& list, QAbstractButton& counter, const ImageList& images,
                           const MessageCatalogue& catalogue)
    : list_(list),
      counter_(counter),
      images_(images),
      catalogue_(catalogue),
      coalescer_([this] {
          // Peers is looked up when the rebuild runs, so it may be assigned after construction;
          // until then a gathered rebuild does nothing.
          if (Peers) Rebuild(Peers());
      }) {
    // Nothing is rebuilt before the window is first shown.
    coalescer_.SetShown(false);
    list_.setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The selection names the recipients: it stays visible without the focus.
    QPalette palette = list_.palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    list_.setPalette(palette);
    model_.OnRebuilt = [this] { Refill(); };
    model_.OnIconChanged = [this](int row) {
        if (QListWidgetItem* item = list_.item(row)) SetIcon(*item, row);
    };
    model_.OnSelectionChanged = [this](int row, bool selected) {
        QListWidgetItem* item = list_.item(row);
        if (!item || item->isSelected() == selected) return;
        // setSelected emits itemSelectionChanged before it returns; with the flag set,
        // TakeWidgetSelection ignores that signal and does not copy a half-updated selection into
        // the model.
        mirroring_ = true;
        item->setSelected(selected);
        mirroring_ = false;
    };
    QObject::connect(&list_, &QListWidget::itemSelectionChanged, &list_, [this] { TakeWidgetSelection(); });
    QObject::connect(&list_, &QListWidget::itemDoubleClicked, &list_, [this](QListWidgetItem*) {
        if (DoubleClicked) DoubleClicked();
    });
    filter_ = new ListViewportWatch(
        list_, [this](int row) { return model_.Tip(row, catalogue_); },
        [this](const QPoint& at) {
            if (MenuRequested) MenuRequested(at);
        });
}

UserListView::~UserListView() {
    // The list must still exist here. The connected lambdas capture this object but have the list
    // as their context, so Qt would drop them only with the list. The filter is the list's child
    // and also calls back into this object, so it goes too.
    QObject::disconnect(&list_, nullptr, &list_, nullptr);
    delete filter_;
}

void UserListView::SetIcon(QListWidgetItem& item, int row) const { item.setIcon(images_.Icon(model_.Icon(row))); }

std::optional<UserEntry> UserListView::EntryAt(const QPoint& viewportPosition) const {
    const QListWidgetItem* item = list_.itemAt(viewportPosition);
    if (!item) return std::nullopt;
    const int row = list_.row(item);
    if (row < 0 || row >= model_.Count()) return std::nullopt;
    return model_.At(row);
}

// A dropRow_ of -1 means no mark, and item(-1) is null, so neither end needs a special case.
// Moving from row 2 to row 5 clears 2 and paints 5; nullptr then clears 5 and leaves -1. While the
// pointer stays within one entry, nothing is repainted.
void UserListView::MarkDropTarget(const QPoint* viewportPosition) {
    const QListWidgetItem* over = viewportPosition ? list_.itemAt(*viewportPosition) : nullptr;
    const int row = over ? list_.row(over) : -1;
    if (row == dropRow_) return;
    if (QListWidgetItem* before = list_.item(dropRow_)) before->setData(Qt::BackgroundRole, QVariant());
    dropRow_ = row;
    if (QListWidgetItem* now = list_.item(row))
        now->setData(Qt::BackgroundRole, list_.palette().color(QPalette::Highlight).lighter(170));
}

void UserListView::Rebuild(const std::vector<PeerInfo>& peers) { model_.RebuildUserList(peers); }

void UserListView::RequestRebuild() { coalescer_.Request(); }

void UserListView::SetShown(bool shown) { coalescer_.SetShown(shown); }

void UserListView::ShowStatus(const PeerInfo& peer) { model_.SetUserIcon(peer); }

void UserListView::Refill() {
    // Clearing the list drops the widget's selection. Without the flag that could be written back
    // to the model before the loop below has read which rows to select again.
    mirroring_ = true;
    list_.setUpdatesEnabled(false);
    list_.clear();
    // The marked item went with the old rows; a kept number would point at whichever entry now has
    // that row.
    dropRow_ = -1;
    for (int row = 0; row < model_.Count(); ++row) {
        auto* item = new QListWidgetItem(FromCp1251(model_.At(row).Caption));
        SetIcon(*item, row);
        list_.addItem(item);
        // Selection belongs to the list, so the item has to be added before it can be selected.
        if (model_.IsSelected(row)) item->setSelected(true);
    }
    list_.setUpdatesEnabled(true);
    mirroring_ = false;
    ShowCounter();
}

void UserListView::ShowCounter() { counter_.setText(FromCp1251(model_.CounterCaption(catalogue_))); }

// The widget's signal does not say which rows changed, so all rows are compared and only
// differences are passed on. With rows 1 and 3 selected in the model, deselecting 3 in the widget
// leads to one call, for row 3.
void UserListView::TakeWidgetSelection() {
    if (mirroring_) return;
    const int count = std::min(list_.count(), model_.Count());
    for (int row = 0; row < count; ++row) {
        const bool selected = list_.item(row)->isSelected();
        if (model_.IsSelected(row) != selected) model_.SetSelected(row, selected);
    }
}

} // namespace kelvo
