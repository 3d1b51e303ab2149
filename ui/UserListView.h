#pragma once
// The user list (ListView1): one entry per peer of the peer table, sorted
// by caption, with its status icon; several entries can be selected. It
// is rebuilt whenever the table changes while the window is shown, keeping
// the selection, and SpeedButton1 counts the entries.

#include <functional>
#include <string>
#include <vector>

#include "chat/ChatEvents.h"
#include "chat/UserListSource.h"

class QAbstractButton;
class QListWidget;
class QListWidgetItem;

namespace kelvo {

class ImageList;
class MessageCatalogue;

class UserListView : public UserListSource {
public:
    UserListView(QListWidget& list, QAbstractButton& counter, const ImageList& images,
                 const MessageCatalogue& catalogue);

    // Whether the main window is shown: a hidden window's list waits.
    std::function<bool()> WindowShown;

    // RebuildUserList with the peer table's entries in table order.
    void Rebuild(const std::vector<PeerValue>& peers);
    // The changed peer's entry takes its new status icon, in place.
    void ShowStatus(const PeerValue& peer);

    // UserListSource: the entries in display order.
    std::vector<UserEntry> Entries() const override;

    // The display order: locale-aware, letter case significant (lower
    // case before upper case of the same letter).
    static bool CaptionBefore(const std::string& a, const std::string& b);

private:
    void SetIcon(QListWidgetItem& item, char status) const;

    QListWidget& list_;
    QAbstractButton& counter_;
    const ImageList& images_;
    const MessageCatalogue& catalogue_;
};

} // namespace kelvo
