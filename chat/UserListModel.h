#pragma once
// The user list without its widget: one entry per peer-table entry, sorted
// by caption (UserListOrder), each with its status icon and selection
// state; the selection operations the composer's keys run; the tip and
// the counter caption. The widget mirrors it through the three callbacks.
//
// Entries are copies taken at the last rebuild. An entry is known by its
// address, which the peer table gives one entry at most and never
// changes, so a selected peer stays selected across rebuilds and nick
// changes. Between a change of the table and the next rebuild the copies
// may be behind; everything that acts on a peer looks it up again.

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/EngineEvents.h"
#include "chat/StatusIcons.h"
#include "chat/UserListOrder.h"
#include "chat/UserListSource.h"

namespace kelvo {

class MessageCatalogue;

class UserListModel : public UserListSource {
public:
    explicit UserListModel(UserListOrder order = UserListOrder());

    // The peer as the table has it now (ChatSession::FindPeer), for the
    // tip's seconds; without it the tip uses the entry's copy.
    std::function<std::optional<PeerInfo>(const std::string& nick, const std::string& address)> FindPeer;

    // The widget's mirror: the whole list anew; one entry's status icon;
    // one entry's selection state (every change, also those made through
    // SetSelected, so the widget can apply it without echoing it back).
    std::function<void()> OnRebuilt;
    std::function<void(int row)> OnIconChanged;
    std::function<void(int row, bool selected)> OnSelectionChanged;

    // Which peers the list shows; without it, every one. The window narrows
    // the list to the members of the shown channel with it.
    std::function<bool(const PeerInfo& peer)> Shows;

    // RebuildUserList: the entries of the peer table in table order (those
    // Shows takes); the selected peers stay selected, new ones come in
    // unselected.
    void RebuildUserList(const std::vector<PeerInfo>& entries);
    // A peer's status changed: its entry takes the new status in place.
    // The row, or -1 when the list does not show the peer (yet).
    int SetUserIcon(const PeerInfo& peer);

    int Count() const { return static_cast<int>(rows_.size()); }
    const UserEntry& At(int row) const { return rows_.at(static_cast<std::size_t>(row)).Entry; }
    int Icon(int row) const { return StatusIconIndex(At(row).Status); }
    int RowOf(const std::string& address) const;
    std::vector<UserEntry> Entries() const override;

    bool IsSelected(int row) const { return At(row).Selected; }
    void SetSelected(int row, bool selected);
    // The selected rows top down; the first selected row, -1 for none.
    std::vector<int> SelectedRows() const;
    int FirstSelected() const;
    std::optional<UserEntry> FirstSelectedEntry() const;

    // The composer's Ctrl+Up, Ctrl+Down, Shift+Up and Shift+Down. They
    // change selection states only, never the focus or the scrolling; on
    // an empty list they do nothing.
    void SelectionUp();
    void SelectionDown();
    void ExtendSelectionUp();
    void ExtendSelectionDown();

    // Five lines joined by CR LF: nick, address, status name, status
    // description, whole seconds since the peer was last heard.
    std::string Tip(int row, const MessageCatalogue& catalogue) const;
    // The counter button: "Total" + " : " + the number of entries.
    std::string CounterCaption(const MessageCatalogue& catalogue) const;

private:
    struct Row {
        UserEntry Entry;
        std::int64_t SilentSeconds = 0;
    };
    void Select(int row, bool selected);

    UserListOrder order_;
    std::vector<Row> rows_;
    std::unordered_map<std::string, int> rowOfAddress_;
};

// The tip's five lines for a peer.
std::string UserTip(const PeerInfo& peer, const MessageCatalogue& catalogue);

} // namespace kelvo
