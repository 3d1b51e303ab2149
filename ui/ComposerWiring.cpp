/*
 * Joins the composer, its menus, the user list, the own-nick box and the splitter handle to the
 * window, mostly through callbacks kept in WindowParts. The ComposerPanel has to exist before the
 * menus and most of the callbacks, since they hold references to it or to its send operations. Two
 * event filters handle Enter in the nick box and the dragging of the composer's height; both write
 * what changed back into the shared parts. Taking it down runs the other way: the callbacks are
 * emptied first, then the nick box and the panel are freed.
 */
#include "ui/ComposerWiring.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QSplitter>
#include <QTextEdit>

#include "chat/ChatConsole.h"
#include "chat/ChatSession.h"
#include "chat/OwnNickBox.h"
#include "chat/SendOperations.h"
#include "platform/IniFile.h"
#include "platform/cp1251_qt.h"
#include "ui/CaptionApplier.h"
#include "ui/CaptionKeys.h"
#include "ui/ColourEmoji.h"
#include "ui/ComposerMenus.h"
#include "ui/ComposerPanel.h"
#include "ui/MessageTabs.h"
#include "ui/UserListView.h"
#include "ui/WindowParts.h"
#include "ui_MainWindow.h"
#include "view/PageStore.h"

namespace kelvo {

namespace {

// Enter in the own-nick box sets the nick and goes no further. The box
// itself holds the keyboard focus and hands keys to its line edit by a
// direct call, so the key is caught on the box, where the keyboard sends it.
class NickBoxEnter : public QObject {
public:
    NickBoxEnter(QComboBox& box, WindowParts& parts) : QObject(&box), box_(box), parts_(parts) {
        box.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // The box is filled from what Enter returns, not from the typed text, so it shows
                // the nick OwnNickBox settled on.
                const std::string shown = parts_.NickBox->Enter(ToCp1251(box_.currentText()));
                ShowItems(box_, parts_);
                // The list's current item is the nick shown, so the box
                // finds nothing new to pick when the focus leaves it.
                const int item = box_.findText(FromCp1251(shown), Qt::MatchExactly);
                // findText gives -1 for a nick that is not in the list; the index then stays as it
                // was, and setEditText still shows the nick.
                if (item >= 0) box_.setCurrentIndex(item);
                box_.setEditText(FromCp1251(shown));
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

public:
    // Copies the nick list into the settings on every call, but refills the box only when the
    // number of items differs. Clearing the box also empties its edit field, so the text is saved
    // before and put back after.
    static void ShowItems(QComboBox& box, WindowParts& parts) {
        const std::vector<std::string>& items = parts.NickBox->Items();
        parts.Settings.MyNicks = items;
        if (box.count() == static_cast<int>(items.size())) return;
        const QString text = box.currentText();
        box.clear();
        for (const std::string& nick : items) box.addItem(FromCp1251(nick));
        box.setEditText(text);
    }

private:
    QComboBox& box_;
    WindowParts& parts_;
};

// Dragging the handle between the chat view and the composer sizes the
// composer, and the height of the mode shown is kept in chat.ini at once.
class ComposerHeightDrag : public QObject {
public:
    ComposerHeightDrag(QSplitter& splitter, WindowParts& parts) : QObject(&splitter), splitter_(splitter), parts_(parts) {
        // Handle 1 lies between the first and the second widget; Qt keeps handle 0 hidden. With
        // fewer than two widgets there is nothing to drag.
        if (splitter.count() > 1) splitter.handle(1)->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseMove || !(static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton))
            return QObject::eventFilter(watched, event);
        const QPoint at = splitter_.mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        // The composer takes what lies below the middle of the handle, and at least 25 pixels. In
        // a splitter 600 high with a handle of 6, the pointer at y 500 gives 600 - 500 - 3 = 97;
        // at y 590 the result 7 is raised to 25.
        const int height = std::max(25, splitter_.height() - at.y() - splitter_.handleWidth() / 2);
        PageStore& store = *parts_.MessageStore;
        const bool multi = store.Mode == kModeMultiLine;
        (multi ? store.MultiLineHeight : store.SingleLineHeight) = height;
        store.Control->setFixedHeight(height);
        IniFile(parts_.IniPath).WriteString("Main", multi ? "MultiLineH" : "SingleLineH", std::to_string(height));
        // The splitter must not see the move as well, or it would do its own sizing on top of the
        // fixed height.
        return true;
    }

private:
    QSplitter& splitter_;
    WindowParts& parts_;
};

} // namespace

void WireComposer(Ui::MainWindow& ui, QWidget& window, WindowParts& p) {
    ChatSession& session = *p.Session;
    p.Users->Peers = [&session] { return session.Peers(); };
    p.Users->Model().FindPeer = [&session](const std::string& nick, const std::string& address) {
        return session.FindPeer(nick, address);
    };

    p.Composer = std::make_unique<ComposerPanel>(ui, p);
    SendOperations& ops = p.Composer->Operations();
    ComposerPanel& composer = *p.Composer;
    // Composed() runs when the callback is called, so the page is sent with the text it holds at
    // that moment.
    p.SendShownMessagePage = [&ops, &composer] { return ops.SendToMessagePage(composer.Composed()); };
    p.OpenMessagePage = [&ops](bool toAll) { ops.OpenMessagePage(toAll); };
    p.EditTopic = [&ops, &composer] { ops.EditTopic(composer.SelectedChannel()); };
    p.Users->DoubleClicked = [&ops] { ops.OpenMessagePage(false); };
    p.Messages->PageTip = [&p] { return p.Catalogue.Text("MessagePageTip"); };

    p.ComposerMenu = new QMenu(&window);
    p.ComposerMenu->setObjectName(QStringLiteral("ComposerMenu"));
    BuildComposerMenu(*p.ComposerMenu, *p.Composer, p);
    p.UserListMenu = new QMenu(&window);
    p.UserListMenu->setObjectName(QStringLiteral("UserListMenu"));
    BuildUserListMenu(*p.UserListMenu, *p.Composer, p, window);
    p.Users->MenuRequested = [menu = p.UserListMenu](const QPoint& at) { menu->popup(at); };
    // The colour menu is filled each time it is about to show, not once here.
    QObject::connect(p.ColourMenu, &QMenu::aboutToShow, &window,
                     [&p, &window] { FillColourMenu(*p.ColourMenu, *p.Composer, p, window); });
    // Comes after the menus are built, so that their named items are there when the captions are
    // applied.
    ApplyCaptions(window, p.Captions, kMainWindowSection);

    p.NickBox = std::make_unique<OwnNickBox>(session, p.Catalogue, p.Settings.MyNicks);
    p.NickBox->ConsoleAdd = [&p](const std::string& line) { p.Console->Add(line); };
    QComboBox& box = *ui.NickBox;
    // The box is the filter's parent and deletes it, so no pointer is kept; the splitter does the
    // same for ComposerHeightDrag below.
    new NickBoxEnter(box, p);
    // Qt sends activated only when the user picks an item, so the setCurrentIndex in NickBoxEnter
    // does not lead to a Pick.
    QObject::connect(&box, &QComboBox::activated, &window, [&p, &box](int index) {
        const std::string shown = p.NickBox->Pick(ToCp1251(box.itemText(index)));
        box.setEditText(FromCp1251(shown));
    });

    new ComposerHeightDrag(*ui.ComposerSplitter, p);
    for (QTextEdit* text : {static_cast<QTextEdit*>(ui.ChatView), static_cast<QTextEdit*>(ui.ComposerEdit)})
        DrawEmojiInColour(*text->document());
}

// The lambdas refer to the panel and its send operations, so they are emptied before
// Composer.reset() destroys both. The menus are children of the window and stay until it deletes
// them.
void UnwireComposer(WindowParts& p) {
    p.SendShownMessagePage = nullptr;
    p.OpenMessagePage = nullptr;
    p.EditTopic = nullptr;
    if (p.Users) {
        p.Users->DoubleClicked = nullptr;
        p.Users->MenuRequested = nullptr;
    }
    if (p.Messages) p.Messages->PageTip = nullptr;
    p.NickBox.reset();
    p.Composer.reset();
}

} // namespace kelvo
