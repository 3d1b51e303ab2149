// Texts in the window: captions from the language file, links, what a
// click on a nick does, copying from the chat view, and peers' texts that
// must stay text.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QTextCursor>
#include <QDialog>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <set>
#include <string_view>
#include <vector>

#include "chat/NetworkStartup.h"
#include "chat/WindowCaptions.h"
#include "net/ProtocolEngine.h"
#include "ui/CaptionKeys.h"
#include "ui/ChatViewMouse.h"
#include "ui/ChannelTabs.h"
#include "ui/LinkClicks.h"
#include "ui/PlainText.h"
#include "ui/ProgramMenu.h"
#include "ui/SafeLink.h"
#include "window_fixture.h"

namespace kelvo {
namespace {

using testing::WindowOnLan;

struct LinkCase {
    const char* text;
    bool opens;
};

TEST(OpenableLink, only_web_ftp_and_mail_links_leave_the_program) {
    const LinkCase cases[] = {
        {"http://example.org/a?b=c", true},
        {"HTTPS://example.org", true},
        {"ftp://files.example.org/pub", true},
        {"mailto:bob@example.org", true},
        {":#bob", false},                 // a nick link
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"smb://server/share", false},
        {"http://", false},
        {"", false},
    };
    for (const LinkCase& c : cases) EXPECT_EQ(OpenableLink(c.text).has_value(), c.opens) << c.text;
}

class WindowText : public ::testing::Test, public WindowOnLan {
protected:
    void StartWith(const std::string& mainSettings) {
        WriteIni("[Main]\r\nMyName=ann\r\n" + mainSettings);
        bob = &AddPeer("bob", "192.0.2.2");
        ASSERT_TRUE(Start());
    }
    LinkClicks& Links() { return *window->Parts().Links; }
    sim::SimHost* bob = nullptr;
};

TEST_F(WindowText, a_nick_link_of_a_listed_user_goes_into_the_composer_in_the_nick_colour) {
    StartWith("ChanelHotNik=1\r\nMyColor=0000FF\r\n");
    Links().ViewLinkClicked(":#BOB");
    EXPECT_EQ(Composer().Text(), " BOB ");
    EXPECT_EQ(Composer().CharColour(2), 0x668888u);  // RGB 888866
    EXPECT_EQ(Composer().SelStart(), Composer().TextLength());
    EXPECT_TRUE(opened.empty());

    // Nobody of that name: the link is only offered to the desktop, which
    // takes no nick link.
    Links().ViewLinkClicked(":#zed");
    EXPECT_EQ(Composer().Text(), " BOB ");
    Links().ViewLinkClicked("https://example.org/x");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(), "https://example.org/x");
}

TEST_F(WindowText, without_clickable_nicks_a_nick_link_is_not_inserted) {
    StartWith("");
    Links().ViewLinkClicked(":#bob");
    EXPECT_EQ(Composer().Text(), "");
    EXPECT_TRUE(opened.empty());
}

TEST_F(WindowText, the_middle_button_copies_the_selection_as_markup) {
    StartWith("");
    bob->Engine().SendChatLine("Main", "see :) here", "192.0.2.255");
    lan.RunFor(100);
    const int start = static_cast<int>(View().Text().find("see"));
    ASSERT_GE(start, 0);
    View().SetSelection(start, 6);  // "see", a blank, the smiley picture, a blank
    QTest::mouseRelease(View().viewport(), Qt::MiddleButton, {}, QPoint(10, 10));
    EXPECT_EQ(MessageStore().TextAsMarkup(), "see :)");
}

// A peer's address in the view: a click hands it to the desktop, the tip
// shows it whole, and the view's menu offers to copy it.
TEST_F(WindowText, an_address_from_a_peer_is_a_link_with_its_tip_and_menu_item) {
    StartWith("Language=english.lng\r\n");
    bob->Engine().SendChatLine("Main", "look: http://wiki.lan/start.", "192.0.2.255");
    lan.RunFor(100);
    QCoreApplication::processEvents();  // the pass ends: the new line is laid out
    const int at = static_cast<int>(View().Text().find("wiki")) + 1;
    ASSERT_GT(at, 0);
    QTextCursor cursor(View().document());
    cursor.setPosition(at);
    const QPoint point = View().cursorRect(cursor).center();
    QTest::mouseClick(View().viewport(), Qt::LeftButton, {}, point);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(), "http://wiki.lan/start");

    auto& mouse = *window->Parts().ViewMouse;
    ASSERT_TRUE(mouse.AddressAt(point).has_value());
    EXPECT_EQ(mouse.AddressAt(point)->toString(), "http://wiki.lan/start");
    QTest::mouseRelease(View().viewport(), Qt::RightButton, {}, point);
    QMenu& menu = *window->Parts().ChatViewMenu;
    ASSERT_FALSE(menu.actions().isEmpty());
    EXPECT_EQ(menu.actions().front()->text(), "Copy link address");
    menu.actions().front()->trigger();
    menu.hide();
    EXPECT_EQ(QApplication::clipboard()->text(), "http://wiki.lan/start");

    // Over plain text the item is not there.
    const int plain = static_cast<int>(View().Text().find("look"));
    cursor.setPosition(plain + 1);
    QTest::mouseRelease(View().viewport(), Qt::RightButton, {}, View().cursorRect(cursor).center());
    EXPECT_NE(menu.actions().front()->objectName(), "CopyLinkAddressAction");
    menu.hide();
}

TEST_F(WindowText, english_captions_are_put_on_the_components_by_name) {
    StartWith("Language=english.lng\r\n");
    EXPECT_EQ(Find<QAction>("CloseMessageAction")->text(), "Close");
    EXPECT_EQ(Find<QAction>("SendMessageAction")->text(), "Send");
    EXPECT_EQ(Find<QAction>("ClearViewAction")->text(), "Clear");
    EXPECT_EQ(Find<QToolButton>("MessageButton")->toolTip(), "Send a message");
    EXPECT_EQ(Find<QToolButton>("RefreshButton")->text(), "Total : 2");
    window->Parts().Channels->Select(0);
    EXPECT_EQ(ShownTitle(), "Console" + KelvoVersionText());
}

// The language files name the components as they were first written
// ("ToolButton6.Hint"); the table of caption keys ties each name to a part
// the window names by purpose. A part renamed without its line in the table
// would silently keep the caption it was built with.
TEST_F(WindowText, every_caption_of_the_shipped_language_files_finds_its_component) {
    StartWith("");
    Find<QToolButton>("SettingsButton")->click();
    ASSERT_NE(window->Parts().SettingsDialog, nullptr);
    struct Section {
        std::string_view name;
        std::vector<const QObject*> roots;
    };
    const Section sections[] = {
        {kMainWindowSection, {window.get(), &window->Parts().Program->Menu()}},
        {kSettingsDialogSection, {window->Parts().SettingsDialog}},
    };
    for (const char* language : {"russian.lng", "english.lng"}) {
        const WindowCaptions captions(
            IniDocument::Parse(testing::ShippedData(language), IniDocument::Comments::Semicolon));
        for (const auto& [section, roots] : sections) {
            const std::vector<IniKeyValue> lines = captions.Captions(section);
            EXPECT_GT(lines.size(), 10u) << language << " " << section;
            for (const auto& [key, caption] : lines) {
                // "Name.Hint", "Name.AccessibleName", "Name.Col1": the part is "Name".
                const std::string_view fileKey = std::string_view(key).substr(0, key.find('.'));
                const std::string_view name = ObjectNameOfKey(section, fileKey);
                ASSERT_FALSE(name.empty()) << language << ": " << key << " is in no line of the table";
                const QString objectName = QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
                const bool found = std::any_of(roots.begin(), roots.end(), [&](const QObject* root) {
                    return root->objectName() == objectName || root->findChild<QObject*>(objectName) != nullptr;
                });
                EXPECT_TRUE(found) << language << ": " << key << " names " << std::string(name) << ", which " << section
                                   << " does not have";
                EXPECT_EQ(CaptionKeyOf(section, name), fileKey);
            }
        }
    }
}

TEST(CaptionKeys, each_part_and_each_key_appears_once_per_window) {
    for (const std::string_view section : {kMainWindowSection, kSettingsDialogSection}) {
        std::set<std::string_view> names, keys;
        for (const CaptionKeyEntry& entry : CaptionKeysOf(section)) {
            EXPECT_TRUE(names.insert(entry.ObjectName).second) << section << ": " << entry.ObjectName;
            EXPECT_TRUE(keys.insert(entry.FileKey).second) << section << ": " << entry.FileKey;
        }
    }
    EXPECT_TRUE(CaptionKeysOf("Project_Messages").empty());
}

TEST_F(WindowText, a_peers_text_stays_text_in_the_caption_and_the_tabs) {
    StartWith("");
    bob->Engine().SetTopic("Main", "[*] <b>bold</b> & co", UnixSeconds(lan.Now()), bob->Now());
    lan.RunFor(100);
    EXPECT_EQ(ShownTitle(), "[*] <b>bold</b> & co (bob)" + KelvoVersionText());

    bob->Engine().SetNick("<i>x</i>&y");
    lan.RunFor(100);
    bob->Engine().SendPrivate("ann", "hi", "192.0.2.1");
    lan.RunFor(100);
    ASSERT_EQ(Messages().count(), 2);
    // The row shows "&&" as one "&", and never makes a shortcut of it.
    const std::string tab = ToCp1251(Messages().tabText(1));
    EXPECT_EQ(tab, "<i>x</i>&&y");
}

// A topic is a peer's text: in the window's title it shows without
// control characters, with Qt's "[*]" as itself, and within a bound.
TEST(WindowTitle, a_peers_text_shows_without_control_characters_and_within_a_bound) {
    EXPECT_EQ(PlainWindowTitle(QStringLiteral("Lunch\a at one\x1B[2J\r\n [*]")),
              QStringLiteral("Lunch at one[2J [*][*]"));
    const QString longTitle = PlainWindowTitle(QString(1000, QLatin1Char('x')));
    EXPECT_EQ(longTitle.size(), kMaxWindowTitle);
    EXPECT_TRUE(longTitle.endsWith(QChar(0x2026)));
    EXPECT_EQ(PlainWindowTitle(QStringLiteral("short")), QStringLiteral("short"));
}

} // namespace
} // namespace kelvo
