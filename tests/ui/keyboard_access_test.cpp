// The window without a mouse: the keys that reach what the composer's Tab
// cannot (Tab completes nicks there), sent to the widget that has the focus
// as a keyboard sends them, and the names a screen reader says.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QToolButton>

#include "chat/ChatSession.h"
#include "ui/CaptionApplier.h"
#include "ui/CaptionKeys.h"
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
