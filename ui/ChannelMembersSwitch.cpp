/*
 * Puts a check box above the user list and filters the list by the channel on show. It hooks into
 * two objects it does not own: the list model asks Shows about each peer, and the channel tabs
 * report every switch through Shown. Either a toggle or a switch of channel requests a rebuild,
 * which applies the filter anew. Tab tips are answered separately, through an event filter on the
 * row.
 */
#include "ui/ChannelMembersSwitch.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QHelpEvent>
#include <QListWidget>
#include <QTabBar>
#include <QToolTip>

#include "chat/ChatSession.h"
#include "chat/MessageCatalogue.h"
#include "platform/cp1251_qt.h"
#include "ui/ChannelTabs.h"
#include "ui/UserListView.h"

namespace kelvo {

ChannelMembersSwitch::ChannelMembersSwitch(QListWidget& list, QTabBar& channelRow, UserListView& users,
                                           ChannelTabs& channels, const ChatSession& session,
                                           const MessageCatalogue& catalogue, bool on)
    : row_(channelRow), users_(users), channels_(channels), session_(session), catalogue_(catalogue),
      box_(new QCheckBox) {
    box_->setObjectName(QStringLiteral("ChannelMembersOnly"));
    // Set before toggled is connected, so the starting state neither rebuilds the list nor reports
    // itself through Switched. A later SetOn that changes the state does both, just as a click
    // would.
    box_->setChecked(on);
    // Right above the list, in the list's place in its layout.
    if (auto* layout = list.parentWidget() ? qobject_cast<QBoxLayout*>(list.parentWidget()->layout()) : nullptr) {
        const int at = layout->indexOf(&list);
        layout->insertWidget(at < 0 ? 0 : at, box_);
    } else {
        box_->setParent(list.parentWidget());
    }
    Retranslate();
    users_.Model().Shows = [this](const PeerInfo& peer) { return Shows(peer.Nick, peer.Address); };
    connect(box_, &QCheckBox::toggled, this, [this](bool checked) {
        users_.RequestRebuild();
        if (Switched) Switched(checked);
    });
    // Another channel shown: the list shows its members.
    channels_.Shown = [this] {
        // With the switch off the list does not depend on the channel, so no rebuild is needed.
        if (On()) users_.RequestRebuild();
    };
    row_.installEventFilter(this);
}

// Both hooks capture this object and must be cleared before it goes, so the list, the tabs and the
// row have to be alive still. The box may already have been deleted with its window; the QPointer
// is then null and the delete does nothing.
ChannelMembersSwitch::~ChannelMembersSwitch() {
    row_.removeEventFilter(this);
    users_.Model().Shows = nullptr;
    channels_.Shown = nullptr;
    delete box_.data();
}

bool ChannelMembersSwitch::On() const { return box_ && box_->isChecked(); }

void ChannelMembersSwitch::SetOn(bool on) {
    if (box_) box_->setChecked(on);
}

void ChannelMembersSwitch::Retranslate() {
    if (!box_) return;
    box_->setText(FromCp1251(catalogue_.Text("ChannelMembersOnly")));
    box_->setToolTip(FromCp1251(catalogue_.Text("ChannelMembersOnlyHint")));
}

bool ChannelMembersSwitch::Shows(const std::string& nick, const std::string& address) const {
    const int selected = channels_.Selected();
    // On the console, or with the switch off, everyone is listed.
    if (!On() || selected <= 0) return true;
    // Who never said which channels it has open stays: it may be there.
    return session_.InChannel(nick, address, channels_.Name(selected)) != ChannelPresence::Out;
}

std::string ChannelMembersSwitch::TabTip(int index) const {
    if (index <= 0) return {};
    const std::string channel = channels_.Name(index);
    if (channel.empty()) return {};
    const ChannelCount count = session_.CountInChannel(channel);
    // With 3 known members and 2 peers unknown the second text is used and gets both numbers; with
    // none unknown the shorter text gets only the 3.
    if (count.Unknown == 0) return catalogue_.Format("ChannelMembersCount", {channel, std::int64_t{count.In}});
    return catalogue_.Format("ChannelMembersCountUnknown",
                             {channel, std::int64_t{count.In}, std::int64_t{count.Unknown}});
}

// The count is taken when the tip is due, so it is never behind.
bool ChannelMembersSwitch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &row_ && event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::string tip = TabTip(row_.tabAt(help->pos()));
        // No tab under the pointer (-1) and the console tab both give an empty tip, and the event
        // then goes on to the row.
        if (tip.empty()) return QObject::eventFilter(watched, event);
        QToolTip::showText(help->globalPos(), FromCp1251(tip), &row_);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kelvo
