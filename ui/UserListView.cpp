#include "ui/UserListView.h"

#include <QAbstractButton>
#include <QCollator>
#include <QListWidget>

#include <algorithm>
#include <set>
#include <utility>

#include "chat/MessageCatalogue.h"
#include "platform/cp1251_qt.h"
#include "ui/ImageList.h"

namespace kelvo {

namespace {

// What an entry carries besides its caption.
enum Role : int {
    NickRole = Qt::UserRole,
    AddressRole,
    StatusRole,
    DescrRole,
};

std::string Bytes(const QVariant& v) { return v.toByteArray().toStdString(); }
QByteArray ToBytes(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

// The user's language's order; under the bare "C" locale (no language
// set) a neutral one rather than plain character codes.
const QCollator& Collator() {
    static const QCollator collator = [] {
        const QLocale system;
        QCollator c(system.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : system);
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    return collator;
}

} // namespace

UserListView::UserListView(QListWidget& list, QAbstractButton& counter, const ImageList& images,
                           const MessageCatalogue& catalogue)
    : list_(list), counter_(counter), images_(images), catalogue_(catalogue) {}

bool UserListView::CaptionBefore(const std::string& a, const std::string& b) {
    const QString qa = FromCp1251(a), qb = FromCp1251(b);
    const int order = Collator().compare(qa, qb);
    if (order != 0) return order < 0;
    // Equal to the collation: lower case first, then a stable byte order.
    const int cased = QString::compare(qb, qa);  // 'b' > 'B' in code points
    if (cased != 0) return cased < 0;
    return a < b;
}

void UserListView::SetIcon(QListWidgetItem& item, char status) const {
    item.setIcon(images_.Icon(ImageList::StatusIconIndex(status)));
}

void UserListView::Rebuild(const std::vector<PeerValue>& peers) {
    if (WindowShown && !WindowShown()) return;
    std::set<std::pair<std::string, std::string>> selected;
    for (const QListWidgetItem* item : list_.selectedItems())
        selected.insert({Bytes(item->data(NickRole)), Bytes(item->data(AddressRole))});

    std::vector<const PeerValue*> order;
    order.reserve(peers.size());
    for (const PeerValue& peer : peers) order.push_back(&peer);
    std::stable_sort(order.begin(), order.end(),
                     [](const PeerValue* a, const PeerValue* b) { return CaptionBefore(a->Nick, b->Nick); });

    list_.setUpdatesEnabled(false);
    list_.clear();
    for (const PeerValue* peer : order) {
        auto* item = new QListWidgetItem(FromCp1251(peer->Nick));
        item->setData(NickRole, ToBytes(peer->Nick));
        item->setData(AddressRole, ToBytes(peer->Address));
        item->setData(StatusRole, QChar::fromLatin1(peer->Status));
        item->setData(DescrRole, ToBytes(peer->StatusDescr));
        SetIcon(*item, peer->Status);
        list_.addItem(item);
        if (selected.count({peer->Nick, peer->Address})) item->setSelected(true);
    }
    list_.setUpdatesEnabled(true);
    counter_.setText(FromCp1251(catalogue_.Text("Total") + " : " + std::to_string(peers.size())));
}

void UserListView::ShowStatus(const PeerValue& peer) {
    for (int i = 0; i < list_.count(); ++i) {
        QListWidgetItem* item = list_.item(i);
        if (Bytes(item->data(NickRole)) != peer.Nick || Bytes(item->data(AddressRole)) != peer.Address) continue;
        item->setData(StatusRole, QChar::fromLatin1(peer.Status));
        item->setData(DescrRole, ToBytes(peer.StatusDescr));
        SetIcon(*item, peer.Status);
    }
}

std::vector<UserEntry> UserListView::Entries() const {
    std::vector<UserEntry> entries;
    entries.reserve(static_cast<size_t>(list_.count()));
    for (int i = 0; i < list_.count(); ++i) {
        const QListWidgetItem* item = list_.item(i);
        UserEntry e;
        e.Nick = Bytes(item->data(NickRole));
        e.Caption = e.Nick;
        e.Address = Bytes(item->data(AddressRole));
        e.Status = item->data(StatusRole).toChar().toLatin1();
        e.StatusDescr = Bytes(item->data(DescrRole));
        e.Selected = item->isSelected();
        entries.push_back(std::move(e));
    }
    return entries;
}

} // namespace kelvo
