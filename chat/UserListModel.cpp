/*
 * Turns the peer table into sorted rows, with an index from address to row so that a status change
 * finds its row directly. A rebuild replaces rows and index together, so a row number holds only
 * until the next rebuild. The selection lives in the rows: the key operations start from the
 * topmost selected row and make their changes through Select, which reports real changes only.
 */
#include "chat/UserListModel.h"

#include <algorithm>
#include <iterator>
#include <numeric>
#include <unordered_set>

#include "chat/MessageCatalogue.h"

namespace kelvo {

UserListModel::UserListModel(UserListOrder order) : order_(std::move(order)) {}

void UserListModel::RebuildUserList(const std::vector<PeerInfo>& table) {
    std::vector<PeerInfo> shown;
    if (Shows) std::copy_if(table.begin(), table.end(), std::back_inserter(shown), Shows);
    const std::vector<PeerInfo>& entries = Shows ? shown : table;
    // Gathered before rows_ is cleared, the only place that holds the selection. A selected peer
    // that Shows leaves out of one rebuild therefore comes back unselected.
    std::unordered_set<std::string> selected;
    for (const Row& r : rows_)
        if (r.Entry.Selected) selected.insert(r.Entry.Address);

    // Keys and entries share their indexes, so only the index list is sorted: nicks "bob", "alice"
    // give the order 1, 0. Each nick is converted once, not at every comparison.
    std::vector<QCollatorSortKey> keys;
    keys.reserve(entries.size());
    for (const PeerInfo& p : entries) keys.push_back(order_.KeyOf(p.Nick));
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Equal captions (one nick at two addresses) keep the table's order.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a].compare(keys[b]) < 0; });

    rows_.clear();
    rows_.reserve(entries.size());
    rowOfAddress_.clear();
    for (std::size_t i : order) {
        const PeerInfo& p = entries[i];
        Row r;
        r.Entry.Caption = p.Nick;
        r.Entry.Nick = p.Nick;
        r.Entry.Address = p.Address;
        r.Entry.Status = p.Status;
        r.Entry.StatusText = p.StatusText;
        r.Entry.Selected = selected.count(p.Address) != 0;
        r.SilentSeconds = p.SilentSeconds;
        // The size before push_back is the new row's number, so this line has to come first.
        rowOfAddress_.emplace(p.Address, static_cast<int>(rows_.size()));
        rows_.push_back(std::move(r));
    }
    if (OnRebuilt) OnRebuilt();
}

// The row keeps its place because the order depends on the nick alone. Nick and silent seconds
// stay as the last rebuild left them.
int UserListModel::SetUserIcon(const PeerInfo& peer) {
    const int row = RowOf(peer.Address);
    if (row < 0) return -1;
    UserEntry& e = rows_[static_cast<std::size_t>(row)].Entry;
    e.Status = peer.Status;
    e.StatusText = peer.StatusText;
    if (OnIconChanged) OnIconChanged(row);
    return row;
}

int UserListModel::RowOf(const std::string& address) const {
    const auto it = rowOfAddress_.find(address);
    return it == rowOfAddress_.end() ? -1 : it->second;
}

std::vector<UserEntry> UserListModel::Entries() const {
    std::vector<UserEntry> out;
    out.reserve(rows_.size());
    for (const Row& r : rows_) out.push_back(r.Entry);
    return out;
}

// A row out of range makes at() throw; -1 becomes a huge index and throws too. An unchanged state
// ends here without a callback.
void UserListModel::Select(int row, bool selected) {
    UserEntry& e = rows_.at(static_cast<std::size_t>(row)).Entry;
    if (e.Selected == selected) return;
    e.Selected = selected;
    if (OnSelectionChanged) OnSelectionChanged(row, selected);
}

void UserListModel::SetSelected(int row, bool selected) { Select(row, selected); }

std::vector<int> UserListModel::SelectedRows() const {
    std::vector<int> out;
    for (int i = 0; i < Count(); ++i)
        if (rows_[static_cast<std::size_t>(i)].Entry.Selected) out.push_back(i);
    return out;
}

int UserListModel::FirstSelected() const {
    for (int i = 0; i < Count(); ++i)
        if (rows_[static_cast<std::size_t>(i)].Entry.Selected) return i;
    return -1;
}

std::optional<UserEntry> UserListModel::FirstSelectedEntry() const {
    const int s = FirstSelected();
    if (s < 0) return std::nullopt;
    return At(s);
}

// The top of the selection moves up by one; from the top (or with nothing
// selected) it wraps to the bottom entry.
void UserListModel::SelectionUp() {
    const int n = Count();
    if (n == 0) return;
    const int s = FirstSelected();
    if (s > 0) {
        // With rows 2 and 5 selected, row 1 is selected and row 2 cleared, while row 5 stays.
        // Selecting first means listeners never see a moment with nothing selected.
        Select(s - 1, true);
        Select(s, false);
        return;
    }
    // Cleared before the bottom row is selected: in a list of one entry both are row 0, and the
    // other order would leave it unselected.
    if (s == 0) Select(s, false);
    Select(n - 1, true);
}

// Moves the topmost selected entry down by one; from the bottom row, or with nothing selected, it
// wraps to row 0.
void UserListModel::SelectionDown() {
    const int n = Count();
    if (n == 0) return;
    const int s = FirstSelected();
    if (s >= 0 && s < n - 1) {
        Select(s + 1, true);
        Select(s, false);
        return;
    }
    if (s >= 0) Select(s, false);
    Select(0, true);
}

void UserListModel::ExtendSelectionUp() {
    const int n = Count();
    if (n == 0) return;
    const int s = FirstSelected();
    // Nothing above the first selected row is selected, so each call adds one row until row 0 is
    // reached; then the bottom row joins.
    Select(s > 0 ? s - 1 : n - 1, true);
}

// From the first selected entry, not the last: with entries 2 and 5
// selected, entry 3 joins.
void UserListModel::ExtendSelectionDown() {
    const int n = Count();
    if (n == 0) return;
    const int s = FirstSelected();
    Select(s >= 0 && s < n - 1 ? s + 1 : 0, true);
}

std::string UserTip(const PeerInfo& peer, const MessageCatalogue& catalogue) {
    return peer.Nick + "\r\n" + peer.Address + "\r\n" + catalogue.StatusName(peer.Status) + "\r\n" +
           peer.StatusText + "\r\n" + std::to_string(peer.SilentSeconds);
}

// Prefers the peer as FindPeer gives it now; when that finds none, the entry's copy serves, with
// the seconds of the last rebuild.
std::string UserListModel::Tip(int row, const MessageCatalogue& catalogue) const {
    const Row& r = rows_.at(static_cast<std::size_t>(row));
    if (FindPeer) {
        if (const auto now = FindPeer(r.Entry.Nick, r.Entry.Address)) return UserTip(*now, catalogue);
    }
    PeerInfo copy;
    copy.Nick = r.Entry.Nick;
    copy.Address = r.Entry.Address;
    copy.Status = r.Entry.Status;
    copy.StatusText = r.Entry.StatusText;
    copy.SilentSeconds = r.SilentSeconds;
    return UserTip(copy, catalogue);
}

std::string UserListModel::CounterCaption(const MessageCatalogue& catalogue) const {
    return catalogue.Text("Total") + " : " + std::to_string(Count());
}

} // namespace kelvo
