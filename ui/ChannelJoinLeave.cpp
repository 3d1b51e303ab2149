/*
 * Adds a join button beside the channel tab row and a leave menu to its tabs, and turns both into
 * console command lines. The owner supplies two callbacks, Ask for the channel name and
 * ChannelName for the name behind a tab; while one is unset, its action does nothing. Right-button
 * releases reach the menu through an event filter on the row.
 */
#include "ui/ChannelJoinLeave.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QTabBar>
#include <QToolButton>

#include "chat/ConsoleCommands.h"
#include "chat/MessageCatalogue.h"
#include "platform/cp1251_qt.h"

namespace kelvo {

ChannelJoinLeave::ChannelJoinLeave(QTabBar& row, ConsoleCommands& commands, const MessageCatalogue& catalogue)
    : row_(row), commands_(commands), catalogue_(catalogue), join_(new QToolButton),
      menu_(new QMenu(&row)) {
    join_->setObjectName(QStringLiteral("JoinChannelButton"));
    join_->setText(QStringLiteral("+"));
    join_->setAutoRaise(true);
    join_->setToolTip(FromCp1251(catalogue_.Text("JoinChannel")));
    join_->setFocusPolicy(Qt::NoFocus);
    menu_->setObjectName(QStringLiteral("ChannelTabMenu"));
    // The button goes right of the row, in the row's place in its layout.
    if (QWidget* parent = row.parentWidget(); parent && parent->layout()) {
        QLayout* layout = parent->layout();
        // The place is read before the row is taken out, since afterwards the layout no longer
        // knows it. The stretch of 1 gives the row the spare width, and the button keeps its own
        // size.
        const int at = layout->indexOf(&row);
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(0);
        if (auto* box = qobject_cast<QBoxLayout*>(layout); box && at >= 0) {
            layout->removeWidget(&row);
            line->addWidget(&row, 1);
            line->addWidget(join_);
            box->insertLayout(at, line);
        } else {
            join_->setParent(parent);
        }
    }
    connect(join_, &QToolButton::clicked, this, &ChannelJoinLeave::AskAndJoin);
    row.installEventFilter(this);
}

// The row is still used here, so it must outlive this object.
ChannelJoinLeave::~ChannelJoinLeave() { row_.removeEventFilter(this); }

void ChannelJoinLeave::AskAndJoin() {
    if (!Ask) return;
    const auto name = Ask({catalogue_.Text("JoinChannel"), catalogue_.Text("ChannelName"), {}});
    // No answer means the question was cancelled, and no command is run.
    if (!name) return;
    commands_.Run(std::string(ConsoleCommands::kJoin) + " " + *name);
}

void ChannelJoinLeave::Leave(int index) {
    // Tab 0 is the console. The range is checked again here because popup() returns at once, and
    // the row may have shrunk by the time the item is chosen.
    if (index <= 0 || index >= row_.count() || !ChannelName) return;
    commands_.Run(std::string(ConsoleCommands::kPart) + " " + ChannelName(index));
}

void ChannelJoinLeave::OpenMenu(int index, const QPoint& globalPosition) {
    if (index <= 0 || index >= row_.count()) return;
    // Clearing deletes the item of the last opening together with its connection. Without it the
    // menu would gather one item per opening, each bound to an earlier tab.
    menu_->clear();
    QAction* leave = menu_->addAction(FromCp1251(catalogue_.Text("LeaveChannel")));
    leave->setObjectName(QStringLiteral("LeaveChannelAction"));
    connect(leave, &QAction::triggered, this, [this, index] { Leave(index); });
    menu_->popup(globalPosition);
}

bool ChannelJoinLeave::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &row_ && event->type() == QEvent::MouseButtonRelease) {
        const auto* release = static_cast<QMouseEvent*>(event);
        const int index = row_.tabAt(release->position().toPoint());
        // tabAt gives -1 where there is no tab, so this one test leaves out both empty space and
        // the console.
        if (release->button() == Qt::RightButton && index > 0) {
            OpenMenu(index, release->globalPosition().toPoint());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kelvo
