// Texts in the window: captions from the language file, links, what a
// click on a nick does, copying from the chat view, and peers' texts that
// must stay text.

#include <gtest/gtest.h>

#include <QAction>
#include <QTest>
#include <QToolButton>

#include "chat/NetworkStartup.h"
#include "net/ProtocolEngine.h"
#include "ui/ChannelTabs.h"
#include "ui/LinkClicks.h"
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

TEST_F(WindowText, english_captions_are_put_on_the_components_by_name) {
    StartWith("Language=english.lng\r\n");
    EXPECT_EQ(Find<QAction>("N3")->text(), "Close");
    EXPECT_EQ(Find<QAction>("N4")->text(), "Send");
    EXPECT_EQ(Find<QAction>("N16")->text(), "Clear");
    EXPECT_EQ(Find<QToolButton>("ToolButton1")->toolTip(), "Send a message");
    EXPECT_EQ(Find<QToolButton>("SpeedButton1")->text(), "Total : 2");
    window->Parts().Channels->Select(0);
    EXPECT_EQ(ShownTitle(), "Console" + KelvoVersionText());
}

TEST_F(WindowText, a_peers_text_stays_text_in_the_caption_and_the_tabs) {
    StartWith("");
    bob->Engine().SetTopic("Main", "[*] <b>bold</b> & co", UnixSeconds(lan.Now()));
    lan.RunFor(100);
    EXPECT_EQ(ShownTitle(), "[*] <b>bold</b> & co (bob)" + KelvoVersionText());

    bob->Engine().SetNick("<i>x</i>&y");
    lan.RunFor(100);
    bob->Engine().SendPrivate("ann", "hi", "192.0.2.1");
    lan.RunFor(100);
    ASSERT_EQ(Messages().count(), 2);
    // The row shows "&&" as one "&", and never makes a shortcut of it.
    const std::string tab = ToCp1251(Messages().tabText(1));
    EXPECT_EQ(tab.substr(tab.find("<-")), "<-<i>x</i>&&y,");
}

} // namespace
} // namespace kelvo
