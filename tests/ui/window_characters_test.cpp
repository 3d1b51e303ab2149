// Every character between Kelvo peers: what is typed goes out in
// Windows-1251 with references for what the code page lacks, a peer that
// knows only the code page gets those bytes, and a Kelvo peer shows the
// text as it was typed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>

#include <string>
#include <vector>

#include <QTextBlock>
#include <QTextLayout>

#include "ui/ColourEmoji.h"
#include "window_fixture.h"

namespace kelvo {
namespace {

using testing::WindowOnLan;

struct CharacterCase {
    const char* typed;  // UTF-8
    const char* wire;   // the chat line's text on the wire
};

const CharacterCase kCharacterCases[] = {
    {"hello there", "hello there"},
    {"Привет, мир", "\xcf\xf0\xe8\xe2\xe5\xf2, \xec\xe8\xf0"},
    {"Café ☕ 😀", "Caf&#233; &#9749; &#128512;"},
    {"Ærø über Ñandú", "&#198;r&#248; &#252;ber &#209;and&#250;"},
    {"中文 日本語", "&#20013;&#25991; &#26085;&#26412;&#35486;"},
    {"👍🏽 👩‍💻", "&#128077;&#127997; &#128105;&#8205;&#128187;"},
    {"type &#65; here", "type &#38;#65; here"},
    {"R&D", "R&D"},
};

class WindowCharacters : public ::testing::Test, public WindowOnLan {
protected:
    void SetUp() override {
        WriteIni("[Main]\r\nMyName=ann\r\n");
        bob = &AddPeer("bob", "192.0.2.2");
        bob->OnEvent = [this](const EngineEvent& event) {
            if (auto* line = std::get_if<ChatLineReceived>(&event)) heard.push_back(line->Text);
        };
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Activate());
        ASSERT_EQ(Focused(), &Composer());
    }
    // Text as an input method hands it to the focused widget: whole
    // characters, surrogate pairs and joined sequences included.
    void Commit(const QString& text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
        QApplication::sendEvent(Focused(), &press);
    }
    void Enter() {
        KeyToFocus(Qt::Key_Return);
        lan.RunFor(200);
        Settle();
    }
    // The view's last line as it shows, after "nick: ".
    QString LastShownText() const {
        const QString all = View().TextUnits(0, View().TextLength());
        const QString last = all.section(QChar('\r'), -1);
        return last.mid(last.indexOf(QStringLiteral(": ")) + 2);
    }

    sim::SimHost* bob = nullptr;
    std::vector<std::string> heard;
};

TEST_F(WindowCharacters, typed_text_goes_out_as_code_page_bytes_and_shows_as_typed) {
    for (const CharacterCase& c : kCharacterCases) {
        SCOPED_TRACE(c.typed);
        heard.clear();
        Commit(QString::fromUtf8(c.typed));
        Enter();
        EXPECT_EQ(heard, std::vector<std::string>{c.wire});   // a peer that knows only the code page
        EXPECT_EQ(LastShownText(), QString::fromUtf8(c.typed));  // the own line, back from the wire
    }
}

TEST_F(WindowCharacters, a_peers_references_show_as_characters_and_literal_ones_as_text) {
    for (const CharacterCase& c : kCharacterCases) {
        SCOPED_TRACE(c.typed);
        bob->Engine().SendChatLine("Main", c.wire, "192.0.2.255");
        lan.RunFor(100);
        EXPECT_EQ(LastShownText(), QString::fromUtf8(c.typed));
    }
}

// The runs the colour emoji font draws, in UTF-16 units: emoji with what
// joins them; plain text, digits and symbols without the emoji style stay
// in the plain font.
TEST(EmojiRuns, take_whole_emoji_sequences_and_nothing_else) {
    struct Case {
        const char* text;  // UTF-8
        std::vector<EmojiRun> runs;
    };
    const Case cases[] = {
        {"plain text 123 # *", {}},
        {"Привет ✓ © ☕", {{11, 1}}},               // symbols in text style; ☕ is an emoji
        {"hi 😀", {{3, 2}}},
        {"😀😀 x 😀", {{0, 4}, {7, 2}}},           // side by side: one run
        {"👍🏽!", {{0, 4}}},                       // a skin tone belongs to it
        {"👩‍💻 ok", {{0, 5}}},                    // joined by U+200D
        {"❤️ 1️⃣", {{0, 2}, {3, 3}}},                // asked for by U+FE0F, a key cap
        {"🏴󠁧󠁢󠁳󠁣󠁴󠁿", {{0, 14}}},                   // a flag made of tags
        {"🇷🇺", {{0, 4}}},
    };
    for (const Case& c : cases) EXPECT_EQ(FindEmojiRuns(QString::fromUtf8(c.text)), c.runs) << c.text;
}

TEST_F(WindowCharacters, emoji_draw_in_the_colour_font_where_it_is_installed) {
    if (!HasColourEmojiFont()) GTEST_SKIP() << "no " << kColourEmojiFamily.toStdString();
    bob->Engine().SendChatLine("Main", "lunch &#128512; now", "192.0.2.255");
    lan.RunFor(100);
    Settle();
    const QTextBlock block = View().document()->lastBlock();
    const int at = block.text().indexOf(QChar(0xD83D));
    ASSERT_GE(at, 0);
    bool colour = false, plain = true;
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        const bool family = range.format.fontFamilies().toStringList().contains(kColourEmojiFamily);
        if (range.start <= at && at < range.start + range.length) colour = colour || family;
        else if (family) plain = false;
    }
    EXPECT_TRUE(colour);
    EXPECT_TRUE(plain);  // only the emoji
}

TEST_F(WindowCharacters, the_sent_history_gives_back_the_characters) {
    for (const char* text : {"first", "Café ☕ 😀", "last"}) {
        Commit(QString::fromUtf8(text));
        Enter();
    }
    KeyToFocus(Qt::Key_Up);  // the text before the newest
    Settle();
    EXPECT_EQ(Composer().TextUnits(0, Composer().TextLength()), QString::fromUtf8("Café ☕ 😀"));
    window->close();
    EXPECT_NE(folder.Read("chat.ini").find("z1=Caf&#233; &#9749; &#128512;"), std::string::npos);
}

// A chat line's datagram holds 2048 bytes: the header, "ann", "Main" and
// their ends leave 2033 for the text, which a line of emoji (nine bytes
// each on the wire) and eight letters fill exactly. One more letter and
// nothing is sent, so no reference is ever cut.
TEST_F(WindowCharacters, the_longest_line_that_fits_is_counted_in_wire_bytes) {
    QString longest;
    for (int i = 0; i < 225; ++i) longest += QString::fromUtf8("😀");
    longest += QStringLiteral("abcdefgh");
    Commit(longest);
    Enter();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].size(), 2033u);
    EXPECT_EQ(LastShownText(), longest);

    heard.clear();
    Commit(longest + QStringLiteral("i"));
    Enter();
    EXPECT_TRUE(heard.empty());
}

TEST_F(WindowCharacters, nicks_and_topics_show_their_characters) {
    bob->Engine().SetNick("Zo&#235; &#127752;");
    lan.RunFor(200);
    bob->Engine().SetTopic("Main", "&#9749; time", UnixSeconds(lan.Now()), bob->Now());
    lan.RunFor(200);
    Settle();
    const auto items = Find<QListWidget>("UserList")->findItems(QString::fromUtf8("Zoë 🌈"), Qt::MatchContains);
    EXPECT_EQ(items.size(), 1);
    EXPECT_TRUE(window->windowTitle().startsWith(QString::fromUtf8("☕ time (Zoë 🌈)"))) << window->windowTitle().toStdString();
}

} // namespace
} // namespace kelvo
