// The window without a mouse: the keys that reach what the composer's Tab
// cannot (Tab completes nicks there), sent to the widget that has the focus
// as a keyboard sends them, and the names a screen reader says.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>

#include "chat/ChatSession.h"
#include "ui/CaptionApplier.h"
#include "ui/CaptionKeys.h"
#include "ui/MessageTabs.h"
#include "window_fixture.h"

namespace kelvo {
namespace {

using testing::WindowOnLan;

class KeyboardAccess : public ::testing::Test, public WindowOnLan {
protected:
    void SetUp() override {
        WriteIni("[Main]\r\nMyName=ann\r\nLanguage=english.lng\r\n");
        AddPeer("bob", "192.0.2.2");
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Activate());
        ASSERT_EQ(Focused(), &Composer());
    }
    std::string FocusedName() const { return Focused() ? Focused()->objectName().toStdString() : "(none)"; }
};

TEST_F(KeyboardAccess, each_part_has_a_key_the_composer_leaves_alone) {
    struct Case {
        Qt::Key key;
        const char* reaches;
    };
    const Case cases[] = {{Qt::Key_N, "NickBox"}, {Qt::Key_U, "UserList"}, {Qt::Key_C, "ChannelTabBar"}};
    for (const Case& c : cases) {
        for (const char* from : {"ComposerEdit", "NickBox", "UserList"}) {
            Find<QWidget>(from)->setFocus();
            KeyToFocus(c.key, Qt::AltModifier);
            EXPECT_EQ(FocusedName(), c.reaches) << "from " << from;
        }
        KeyToFocus(Qt::Key_Escape);  // and back to writing
        EXPECT_EQ(FocusedName(), "ComposerEdit") << "from " << c.reaches;
    }
    EXPECT_EQ(Composer().Text(), "");  // no key typed anything
    EXPECT_EQ(ToCp1251(Find<QComboBox>("NickBox")->currentText()), "ann");

    // Reached by its key, the nick box takes a new nick as typed, also
    // when it had the focus already.
    Find<QWidget>("NickBox")->setFocus();
    KeyToFocus(Qt::Key_N, Qt::AltModifier);
    TypeToFocus("anna");
    KeyToFocus(Qt::Key_Return);
    EXPECT_EQ(window->Parts().Session->OwnNick(), "anna");

    ASSERT_EQ(window->Parts().SettingsDialog, nullptr);
    KeyToFocus(Qt::Key_S, Qt::AltModifier);
    ASSERT_NE(window->Parts().SettingsDialog, nullptr);
    EXPECT_TRUE(window->Parts().SettingsDialog->isVisible());
}

// Every menu a right click opens, from the Menu key and Shift+F10 on the
// widget with the focus, reached by keys, at its selected item.
TEST_F(KeyboardAccess, the_menu_keys_open_the_focused_widgets_menu_at_its_selected_item) {
    sim::SimHost& bob = lan.Host(1);
    bob.Engine().SendChatLine("Main", "see http://example.com/x please", "192.0.2.255");
    bob.Engine().SendPrivate("ann", "psst", "192.0.2.1");
    lan.RunFor(100);
    Settle();
    ASSERT_EQ(Messages().count(), 2);

    // Each case reaches its widget and its item as a keyboard user would.
    const auto toBob = [this] {
        KeyToFocus(Qt::Key_U, Qt::AltModifier);
        auto& list = *Find<QListWidget>("UserList");
        KeyToFocus(Qt::Key_Home);
        while (list.currentItem() && list.currentItem()->text() != "bob" && list.currentRow() + 1 < list.count())
            KeyToFocus(Qt::Key_Down);
    };
    const auto toMain = [this] {
        KeyToFocus(Qt::Key_C, Qt::AltModifier);
        while (Channels().currentIndex() != 1) KeyToFocus(Channels().currentIndex() < 1 ? Qt::Key_Right : Qt::Key_Left);
    };
    const auto toLink = [this, toMain] {
        toMain();
        KeyToFocus(Qt::Key_Tab);  // past the "+"
        KeyToFocus(Qt::Key_Tab);
        ASSERT_EQ(FocusedName(), "ChatView");
        const int link = View().Find("example", 0);
        ASSERT_GE(link, 0);
        View().SetSelection(link, 0);
    };
    const auto toConversation = [this] {
        window->Parts().Messages->Select(1);
        Find<QWidget>("MessageTabBar")->setFocus(Qt::TabFocusReason);
    };
    const auto toComposer = [this] { KeyToFocus(Qt::Key_Escape); };
    struct Case {
        std::function<void()> reach;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* menu;
        const char* firstItem;
    };
    const Case cases[] = {
        {toBob, Qt::Key_Menu, Qt::NoModifier, "UserListMenu", "Message\tF5"},
        {toBob, Qt::Key_F10, Qt::ShiftModifier, "UserListMenu", "Message\tF5"},
        {toMain, Qt::Key_Menu, Qt::NoModifier, "ChannelTabMenu", "Leave the channel"},
        {toMain, Qt::Key_F10, Qt::ShiftModifier, "ChannelTabMenu", "Leave the channel"},
        {toLink, Qt::Key_Menu, Qt::NoModifier, "ChatViewMenu", "Copy link address"},
        {toConversation, Qt::Key_Menu, Qt::NoModifier, "MessageTabMenu", "Close\tEsc"},
        {toComposer, Qt::Key_F10, Qt::ShiftModifier, "ComposerMenu", "Smileys"},
    };
    for (const Case& c : cases) {
        c.reach();
        QWidget* focused = Focused();
        ASSERT_NE(focused, nullptr) << c.menu;
        KeyToFocus(c.key, c.modifiers);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << c.menu << " from " << focused->objectName().toStdString();
        EXPECT_EQ(menu->objectName().toStdString(), c.menu);
        const QList<QAction*> items = menu->actions();
        ASSERT_FALSE(items.isEmpty()) << c.menu;
        QString first = items.front()->text();
        if (!items.front()->shortcut().isEmpty())
            first += QLatin1Char('\t') + items.front()->shortcut().toString(QKeySequence::NativeText);
        EXPECT_EQ(first.toStdString(), c.firstItem) << c.menu;
        // At the widget (the screen may push it aside to fit), not wherever the mouse is.
        const QRect widget(focused->mapToGlobal(QPoint(0, 0)), focused->size());
        EXPECT_TRUE(widget.adjusted(-2, -2, 2, 2).intersects(menu->geometry()))
            << c.menu << ": " << menu->x() << "," << menu->y() << " " << widget.x() << "," << widget.y() << " "
            << widget.width() << "x" << widget.height();
        QTest::keyClick(menu, Qt::Key_Escape);
        Settle();
        // The desktop gives the window back its focus, where it was (the
        // offscreen platform leaves the closed menu the active window).
        window->windowHandle()->requestActivate();
        QApplication::setActiveWindow(window.get());
        Settle();
        if (!Focused()) focused->setFocus(Qt::PopupFocusReason);
    }

    // Nothing opens on the console's tab, where a click opens nothing either.
    KeyToFocus(Qt::Key_C, Qt::AltModifier);
    while (Channels().currentIndex() > 0) KeyToFocus(Qt::Key_Left);
    KeyToFocus(Qt::Key_Menu);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(KeyboardAccess, the_join_button_follows_the_channel_row_in_the_tab_order) {
    KeyToFocus(Qt::Key_C, Qt::AltModifier);
    KeyToFocus(Qt::Key_Tab);
    EXPECT_EQ(FocusedName(), "JoinChannelButton");
    KeyToFocus(Qt::Key_Escape);
    EXPECT_EQ(FocusedName(), "ComposerEdit");
}

TEST_F(KeyboardAccess, tips_name_the_keys_and_keep_them_in_another_language) {
    const std::pair<const char*, const char*> tips[] = {
        {"NickBox", "My nick (Alt+N)"},
        {"UserList", "Users on the network (Alt+U)"},
        {"ChannelTabBar", "Channels (Alt+C)"},
        {"SettingsButton", "Settings (Alt+S)"},
    };
    for (const auto& [name, tip] : tips) EXPECT_EQ(Find<QWidget>(name)->toolTip().toStdString(), tip) << name;
    // The captions put on again, as a change of language does.
    ApplyCaptions(*window, window->Parts().Captions, kMainWindowSection);
    for (const auto& [name, tip] : tips) EXPECT_EQ(Find<QWidget>(name)->toolTip().toStdString(), tip) << name;
}

TEST_F(KeyboardAccess, every_picture_button_and_text_part_has_a_name_a_screen_reader_says) {
    std::vector<QWidget*> named;
    for (const char* parent : {"ToolBar", "NickPanel"})
        for (QToolButton* button : Find<QWidget>(parent)->findChildren<QToolButton*>())
            if (button->text().isEmpty()) named.push_back(button);
    EXPECT_GE(named.size(), 10u);  // the toolbar's eight, the program menu, settings and mute
    for (const char* name : {"ChatView", "ComposerEdit", "UserList", "NickBox", "ChannelTabBar", "MessageTabBar"})
        named.push_back(Find<QWidget>(name));
    for (QWidget* widget : named) EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->objectName().toStdString();
    // From the language file the window speaks.
    EXPECT_EQ(Composer().accessibleName().toStdString(), "Your message");
}

} // namespace
} // namespace kelvo
