#pragma once
// The user list: the widget's mirror of UserListModel. One
// entry per peer of the peer table, sorted by caption, with its status
// icon; several entries can be selected, and the selection survives
// rebuilds. The peer table's changes are gathered and rebuild the list
// once per pass of the event loop; a status change swaps one icon in
// place. The refresh button counts the entries; the tip names the peer.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "chat/ChatSession.h"
#include "chat/RebuildCoalescer.h"
#include "chat/UserListModel.h"
#include "chat/UserListSource.h"

class QAbstractButton;
class QListWidget;
class QListWidgetItem;
class QPoint;

namespace kelvo {

class ImageList;
class MessageCatalogue;

class UserListView : public UserListSource {
public:
    UserListView(QListWidget& list, QAbstractButton& counter, const ImageList& images,
                 const MessageCatalogue& catalogue);
    ~UserListView() override;

    // The peer table now, for the gathered rebuilds.
    std::function<std::vector<PeerInfo>()> Peers;
    // A double click on an entry; the right button released over the list.
    std::function<void()> DoubleClicked;
    std::function<void(const QPoint& globalPosition)> MenuRequested;

    // RebuildUserList with the peer table's entries in table order, now.
    void Rebuild(const std::vector<PeerInfo>& peers);
    // The table changed: one rebuild at the next pass of the event loop.
    void RequestRebuild();
    // The window shown (the list is rebuilt at once) or hidden (it waits).
    void SetShown(bool shown);
    // The changed peer's entry takes its new status icon, in place.
    void ShowStatus(const PeerInfo& peer);
    // The refresh button's caption: "Total" + " : " + the number of entries, in
    // the language of the catalogue now.
    void ShowCounter();

    // The entry under a point of the list's viewport, if any.
    std::optional<UserEntry> EntryAt(const QPoint& viewportPosition) const;
    // Marks the entry under a point as the one files would go to (nullptr:
    // none), without touching the selection.
    void MarkDropTarget(const QPoint* viewportPosition);

    UserListModel& Model() { return model_; }
    std::vector<UserEntry> Entries() const override { return model_.Entries(); }

private:
    void Refill();
    void SetIcon(QListWidgetItem& item, int row) const;
    void TakeWidgetSelection();

    QListWidget& list_;
    QAbstractButton& counter_;
    const ImageList& images_;
    const MessageCatalogue& catalogue_;
    UserListModel model_;
    RebuildCoalescer coalescer_;
    // The model's selection is being copied to the widget.
    bool mirroring_ = false;
    QObject* filter_ = nullptr;
    int dropRow_ = -1;
};

} // namespace kelvo
