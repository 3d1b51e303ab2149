/*
 * Drives a RichTextControl through its public calls and through synthetic key and mouse events,
 * then compares text, character effects, pictures and notifications. Positions count characters,
 * with a line break or a picture taking one each, and most expectations rest on how an insertion
 * shifts the positions after it. The fixture records each picture that arrives through
 * OnObjectInserting and each one that goes through objectDeleted, so tests can check that every
 * change is reported once. Tests on saved content load it into a second control, which has none of
 * the fixture's hooks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextCursor>

#include <random>
#include <string>
#include <vector>

#include "richtext/RichTextControl.h"
#include "view/widgets_app.h"

namespace kelvo {
namespace {

QImage Square(QColor colour) {
    QImage img(5, 5, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

// sendEvent delivers before it returns, so the effect can be checked on the next line. Typed
// characters need the text argument; Delete and Backspace work from the key alone.
void PressKey(RichTextControl& control, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&control, &press);
}

// A control with its notifications recorded.
class RichTextControlTest : public ::testing::Test, protected testing::WithWidgetsApp {
protected:
    // A widget needs an existing QApplication, and the control member is built before this body
    // runs. The WithWidgetsApp base comes earlier still, so it has to stay a base and not become a
    // member after the control.
    RichTextControlTest() {
        testing::WidgetsApp();
        control.OnObjectInserting = [this](std::uint64_t id) {
            inserted.push_back(id);
            // True lets the picture in; a handler that returns false keeps it out.
            return true;
        };
        QObject::connect(&control, &RichTextControl::objectDeleted,
                         [this](std::uint64_t id, int index) { deleted.emplace_back(id, index); });
    }

    // Selects nothing at the position, so the picture is inserted and replaces no text. The colour
    // name serves as the picture's key. Returns the new identity, or 0 if OnObjectInserting
    // refused it.
    std::uint64_t PictureAt(int position, QColor colour = Qt::red) {
        control.SetSelection(position, 0);
        return control.ReplaceSelectionWithPicture(colour.name(), Square(colour));
    }

    RichTextControl control;
    std::vector<std::uint64_t> inserted;
    std::vector<std::pair<std::uint64_t, int>> deleted;
};

TEST_F(RichTextControlTest, line_breaks_and_pictures_are_one_position_each) {
    control.AppendLine("ab\r\ncd");
    control.AppendLine("e");
    // The text was "ab", "cd" and "e" with two breaks, 7 positions; the picture makes it 8.
    // Counting each break as two characters gives 10.
    const std::uint64_t id = PictureAt(1);
    EXPECT_EQ(control.Text(), "a?b\rcd\re");
    EXPECT_EQ(control.TextLength(), 8);
    EXPECT_EQ(control.TextLengthCrLf(), 10);
    EXPECT_EQ(control.TextRange(2, 3), "b\rc");
    ASSERT_EQ(control.ObjectCount(), 1);
    EXPECT_EQ(control.Objects()[0], (EmbeddedObject{1, id}));
    EXPECT_EQ(inserted, std::vector<std::uint64_t>{id});
}

TEST_F(RichTextControlTest, find_is_case_sensitive_and_bounded_by_the_range) {
    // Positions: x0 A1 b2 x3, blank 4, a5 b6, the break 7, a8 b9. An end of -1 means the end of
    // the text. The match at 5 ends at 7, so a limit of 6 excludes it and 7 admits it.
    control.AppendLine("xAbx ab\rab");
    struct Case { const char* what; int from; int to; int expected; };
    const Case cases[] = {
        {"ab", 0, -1, 5},   // "Ab" does not match
        {"ab", 6, -1, 8},   // the next line
        {"ab", 0, 6, -1},   // a match must end inside the range
        {"ab", 0, 7, 5},
        {"b\ra", 0, -1, 6}, // across a line break
        {"", 0, -1, -1},
        {"zz", 0, -1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(control.Find(c.what, c.from, c.to), c.expected) << c.what << " from " << c.from;
}

TEST_F(RichTextControlTest, text_that_looks_like_html_stays_literal) {
    const std::string line = "<b>bold</b> <img src=\"file:///etc/passwd\"> <a href=\"http://x\">x</a> &amp;";
    control.AppendLine(line);
    control.SetSelection(control.TextLength(), 0);
    control.ReplaceSelection("<img src=x>");
    EXPECT_EQ(control.Text(), line + "<img src=x>");
    EXPECT_EQ(control.ObjectCount(), 0);
    // ASSERT instead of EXPECT stops at the first position that has a link, rather than failing
    // once per character.
    for (int i = 0; i < control.TextLength(); ++i) ASSERT_EQ(control.LinkAt(i), "") << i;
}

TEST_F(RichTextControlTest, windows_1251_text_round_trips_and_foreign_characters_read_as_question_marks) {
    control.AppendLine("\xcf\xf0\xe8\xe2\xe5\xf2");  // "Привет"
    EXPECT_EQ(control.Text(), "\xcf\xf0\xe8\xe2\xe5\xf2");
    control.SetSelection(control.TextLength(), 0);
    // Goes in through Qt, past the byte interface, because Windows-1251 has no code for this
    // character. Each of its two units takes a position and reads as its own question mark: 6 + 2
    // = 8.
    control.insertPlainText(QString::fromUtf8("\xF0\x9F\x98\x80"));  // one character, two UTF-16 units
    EXPECT_EQ(control.Text(), "\xcf\xf0\xe8\xe2\xe5\xf2??");
    EXPECT_EQ(control.TextLength(), 8);
}

TEST_F(RichTextControlTest, deleting_pictures_reports_each_once_with_its_index) {
    control.AppendLine("0123456789");
    // Each position already counts the pictures before it, so they end up at exactly 2, 5 and 8.
    const std::uint64_t a = PictureAt(2), b = PictureAt(5), c = PictureAt(8);
    // A change of format over the pictures reports nothing.
    control.SetRangeColour(0, control.TextLength(), 0x0000FF);
    EXPECT_TRUE(deleted.empty());
    EXPECT_EQ(inserted.size(), 3u);
    // The user deletes the middle picture with Backspace.
    control.SetSelection(6, 0);
    PressKey(control, Qt::Key_Backspace);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0], std::make_pair(b, 1));
    // A range holding both others goes at once: highest index first.
    deleted.clear();
    control.DeleteRange(0, control.TextLength());
    // With the middle one gone, c has index 1. Going from the highest index down, each reported
    // index still fits a list from which the earlier reports have been removed.
    EXPECT_EQ(deleted, (std::vector<std::pair<std::uint64_t, int>>{{c, 1}, {a, 0}}));
    EXPECT_EQ(control.ObjectCount(), 0);
}

TEST_F(RichTextControlTest, picture_list_stays_in_step_through_random_edits) {
    // The fixed seed repeats the same edits on each run of a build, so the step number in a
    // failure is enough to reach it again.
    std::mt19937 rng(7);
    control.AppendLine("the quick brown fox jumps over the lazy dog");
    for (int step = 0; step < 300; ++step) {
        const int len = control.TextLength();
        // The + 1 makes the position behind the last character possible too. Lengths are not
        // trimmed to the text, so some ranges run past its end.
        const int at = len ? static_cast<int>(rng() % static_cast<unsigned>(len + 1)) : 0;
        switch (rng() % 5) {
        case 0: PictureAt(at); break;
        case 1: control.DeleteRange(at, static_cast<int>(rng() % 4)); break;
        case 2: control.SetSelection(at, static_cast<int>(rng() % 3)); control.ReplaceSelection("xy\r\nz"); break;
        case 3: control.SetRangeColour(at, static_cast<int>(rng() % 6), rng() & 0xFFFFFF); break;
        case 4: control.SetRangeHidden(at, 2, rng() % 2); break;
        }
        // Compares the list the control reports with a fresh scan after each step, so a mismatch
        // is caught at the edit that caused it.
        ASSERT_EQ(control.Objects(), control.ScanObjects()) << "step " << step;
    }
    // Each picture that arrived has either been reported deleted or is still there; a missed or
    // doubled report breaks the sum.
    EXPECT_EQ(inserted.size(), deleted.size() + static_cast<size_t>(control.ObjectCount()));
}

TEST_F(RichTextControlTest, content_round_trip_keeps_text_formats_and_picture_identities) {
    control.AppendLine("red :#nick^#K tail");
    control.AppendLine("second");
    control.SetRangeColour(0, 3, 0x0000FF);
    control.SetRangeHidden(4, 2, true);
    control.SetRangeLink(4, 6, true);
    control.SetRangeProtected(0, 3, true);
    // Inserted last, so everything from position 3 on moves by one: the link set at 4 to 9 now
    // covers 5 to 10, and the blank before it is at 4.
    const std::uint64_t id = PictureAt(3);
    const QByteArray saved = control.SaveContent();
    const auto objects = control.Objects();
    // Forgets the first arrival, so that the check at the end of the test sees only what loading
    // reports.
    inserted.clear();

    RichTextControl other;
    std::vector<std::uint64_t> arrived;
    other.OnObjectInserting = [&](std::uint64_t i) { arrived.push_back(i); return true; };
    ASSERT_TRUE(other.LoadContent(saved));
    EXPECT_EQ(other.Text(), control.Text());
    EXPECT_EQ(other.CharColours(0, other.TextLength()), control.CharColours(0, control.TextLength()));
    // Position and identity both survive the trip into another control, which still gets asked
    // about the picture as a new arrival.
    EXPECT_EQ(other.Objects(), objects);
    EXPECT_EQ(arrived, std::vector<std::uint64_t>{id});
    EXPECT_TRUE(other.CharHidden(5));
    EXPECT_EQ(other.LinkAt(6), ":#nick");
    EXPECT_TRUE(other.CharProtected(0));
    EXPECT_FALSE(other.CharProtected(4));
    // Effects that run over a line break keep it inside.
    control.SetRangeProtected(0, control.TextLength(), true);
    // After the shift "il" is at 17 and 18, the break at 19 and "se" at 20 and 21, so the link
    // spans two blocks and has to be joined again when read.
    control.SetRangeLink(17, 5, true);  // "il", the line break, "se"
    ASSERT_TRUE(other.LoadContent(control.SaveContent()));
    EXPECT_TRUE(other.CharProtected(19)) << "the line break";
    EXPECT_EQ(other.LinkAt(21), "il\rse");

    // Loading the same content again: the pictures stay, nothing reported.
    ASSERT_TRUE(control.LoadContent(saved));
    EXPECT_TRUE(inserted.empty());
    EXPECT_TRUE(deleted.empty());
}

TEST_F(RichTextControlTest, unreadable_content_leaves_the_control_empty) {
    control.AppendLine("old");
    PictureAt(0);
    const QByteArray good = control.SaveContent();
    // Three kinds of damage: no valid header, a good start that breaks off, and bytes that are all
    // 0xFF.
    for (const QByteArray& bad : {QByteArray("garbage"), good.left(good.size() / 2), QByteArray(64, '\xff')}) {
        RichTextControl other;
        EXPECT_FALSE(other.LoadContent(bad));
        EXPECT_EQ(other.TextLength(), 0);
        EXPECT_EQ(other.ObjectCount(), 0);
    }
    // No bytes count as an empty content, not as an unreadable one: the load succeeds, the text
    // goes and the one picture is reported as deleted. DecodeContent by itself refuses an empty
    // buffer.
    EXPECT_TRUE(control.LoadContent(QByteArray()));
    EXPECT_EQ(control.TextLength(), 0);
    EXPECT_EQ(deleted.size(), 1u);
}

TEST_F(RichTextControlTest, appended_lines_do_not_inherit_effects_of_the_text_before) {
    control.AppendLine("a^#K");
    control.SetRangeHidden(1, 3, true);
    control.SetRangeLink(0, 4, true);
    control.SetRangeProtected(0, 4, true);
    // The picture goes behind the last character of the hidden, linked and protected run, so the
    // new line follows a picture and not plain text.
    PictureAt(4);
    control.AppendLine("b");
    const int b = control.TextLength() - 1;
    EXPECT_FALSE(control.CharHidden(b));
    EXPECT_EQ(control.LinkAt(b), "");
    EXPECT_FALSE(control.CharProtected(b));
    EXPECT_EQ(control.CharColour(b), control.FontColour());
    // Typed text after a hidden marker shows too.
    control.SetSelection(3, 0);
    PressKey(control, Qt::Key_X, "x");
    EXPECT_EQ(control.TextRange(3, 1), "x");
    EXPECT_FALSE(control.CharHidden(3));
}

TEST_F(RichTextControlTest, protected_text_asks_before_a_user_change) {
    control.AppendLine("typed quoted");
    control.SetRangeProtected(6, 6, true);
    std::vector<std::tuple<int, int, bool>> asked;
    bool allow = false;
    // Called with the start, the end (exclusive) and whether it is a deletion; the result decides
    // if the change happens. Deleting the "q" at 6 therefore asks with 6, 7 and true.
    control.OnProtectChange = [&](int s, int e, bool del) {
        asked.emplace_back(s, e, del);
        return allow;
    };
    control.SetSelection(6, 0);
    PressKey(control, Qt::Key_Delete);  // would delete the quote's first letter
    EXPECT_EQ(control.Text(), "typed quoted");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], std::make_tuple(6, 7, true));
    PressKey(control, Qt::Key_Backspace);  // the blank before it is not protected
    EXPECT_EQ(control.Text(), "typedquoted");
    EXPECT_EQ(asked.size(), 1u);
    PressKey(control, Qt::Key_A, "a");  // typing right before it
    EXPECT_EQ(control.Text(), "typedaquoted");
    allow = true;
    // The text is now "typedaquoted", so 6 and 7 are the "qu" of the protected part, and the
    // handler agrees this time.
    control.SetSelection(6, 2);
    PressKey(control, Qt::Key_Delete);
    EXPECT_EQ(control.Text(), "typedaoted");
    control.OnProtectChange = nullptr;  // no handler: refused
    control.SetSelection(6, 1);
    PressKey(control, Qt::Key_Delete);
    EXPECT_EQ(control.Text(), "typedaoted");
}

TEST_F(RichTextControlTest, pasted_rich_text_arrives_as_plain_text) {
    // Not deleted here, because the clipboard takes ownership in setMimeData.
    auto* data = new QMimeData;
    data->setHtml("<img src=\"file:///etc/hostname\"><b>bold</b>");
    // Qt marks an embedded object with this character, so it has to be dropped from pasted text;
    // kept, it would stand for a picture that does not exist.
    data->setText(QString("<b>bold</b>") + QChar(QChar::ObjectReplacementCharacter));
    QApplication::clipboard()->setMimeData(data);
    control.paste();
    EXPECT_EQ(control.Text(), "<b>bold</b>");
    EXPECT_EQ(control.ObjectCount(), 0);
    EXPECT_TRUE(inserted.empty());
}

TEST_F(RichTextControlTest, a_click_on_a_link_reports_its_text) {
    // The control gets a size and is shown first, because the click points below are taken from
    // the laid-out text.
    control.resize(400, 200);
    control.show();
    control.SetReadOnlyView(true);
    control.AppendLine("say :#Max^#K hello");
    control.SetRangeHidden(4, 2, true);
    control.SetRangeHidden(9, 3, true);
    // The link covers 4 to 8, ":#Max", including the two hidden characters, which the reported
    // text is expected to contain.
    control.SetRangeLink(4, 5, true);
    std::vector<std::string> clicks;
    QObject::connect(&control, &RichTextControl::linkClicked,
                     [&](const QByteArray& t) { clicks.push_back(t.toStdString()); });
    QTextCursor at(control.document());
    // Position 7 lies between "M" and "a" inside the link, position 15 inside "hello". cursorRect
    // answers in viewport coordinates, so the events go to the viewport and not to the control.
    at.setPosition(7);
    const QPoint inLink = control.cursorRect(at).center();
    at.setPosition(15);
    const QPoint outside = control.cursorRect(at).center();
    const auto click = [&](QPoint p) {
        QMouseEvent press(QEvent::MouseButtonPress, p, control.viewport()->mapToGlobal(p), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        // The buttons still held after a release no longer include the left one, hence NoButton
        // here and LeftButton in the press.
        QMouseEvent release(QEvent::MouseButtonRelease, p, control.viewport()->mapToGlobal(p), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(control.viewport(), &press);
        QApplication::sendEvent(control.viewport(), &release);
    };
    click(inLink);
    click(outside);
    EXPECT_EQ(clicks, std::vector<std::string>{":#Max"});
    // A picture inside the link reads as the text it replaced.
    control.ReplaceRangeWithPicture(7, 1, "x", Square(Qt::red));
    EXPECT_EQ(control.Text(), "say :#M?x^#K hello");
    clicks.clear();
    click(inLink);
    EXPECT_EQ(clicks, std::vector<std::string>{":#Max"});
}

TEST_F(RichTextControlTest, a_picture_reads_back_as_the_text_it_stands_for_and_keeps_it_through_content) {
    control.AppendLine(":#Bob:) hi");
    control.SetRangeLink(0, 7, true);
    // Without a fifth argument the picture stands for the text it replaced, here ":)".
    control.ReplaceRangeWithPicture(5, 2, "smile", Square(Qt::yellow));
    // The first picture took two characters and left one, so the "h" moved from 8 to 7. The last
    // argument overrides the text it stands for.
    control.ReplaceRangeWithPicture(7, 1, "h", Square(Qt::green), "[h]");
    EXPECT_EQ(control.Text(), ":#Bob? ?i");
    EXPECT_EQ(control.LinkAt(0), ":#Bob:)");
    RichTextControl other;
    ASSERT_TRUE(other.LoadContent(control.SaveContent()));
    EXPECT_EQ(other.LinkAt(5), ":#Bob:)");
    // A link over everything makes LinkAt return the whole text with both pictures spelled out,
    // which shows that both texts were saved.
    other.SetRangeLink(0, other.TextLength(), true);
    EXPECT_EQ(other.LinkAt(0), ":#Bob:) [h]i");
}

TEST_F(RichTextControlTest, a_picture_refused_on_arrival_stays_out_of_the_text) {
    control.AppendLine("ab");
    const std::uint64_t kept = PictureAt(1);
    const QByteArray saved = control.SaveContent();
    control.OnObjectInserting = [](std::uint64_t) { return false; };
    // A refused picture gives identity 0 and leaves the text as it was.
    EXPECT_EQ(PictureAt(0), 0u);
    EXPECT_EQ(control.Text(), "a?b");
    EXPECT_TRUE(control.LoadContent(saved)) << "a picture already there is not asked about again";
    EXPECT_EQ(control.Objects(), (std::vector<EmbeddedObject>{{1, kept}}));
    RichTextControl other;
    other.OnObjectInserting = [](std::uint64_t) { return false; };
    // This control has never seen the picture, so it is asked and refuses. The load still counts
    // as a success, with just that character missing.
    EXPECT_TRUE(other.LoadContent(saved));
    EXPECT_EQ(other.Text(), "ab");
    EXPECT_EQ(other.ObjectCount(), 0);
}

// Lines dropped for good give their pictures' identities to later pictures
// that look the same: a page that keeps receiving pictures keeps a bounded
// number of character formats. A picture that looks different, or one only
// deleted (it may come back with a page's content), keeps its identity.
TEST_F(RichTextControlTest, pictures_dropped_for_good_lend_their_identities_to_look_alikes) {
    const auto line = [&](const char* text, int at, const char* key, QColor colour) {
        control.AppendLine(text);
        // Works from the end of the text because the lines before it vary. strlen equals the
        // number of positions only for single-byte text without line breaks, as used here.
        const int start = control.TextLength() - static_cast<int>(std::strlen(text));
        return control.ReplaceRangeWithPicture(start + at, 2, key, Square(colour));
    };
    const std::uint64_t first = line("a :)", 2, "smile", Qt::yellow);
    line("b :)", 2, "smile", Qt::yellow);
    // Taken when two look-alike pictures are present, the number the loop holds from then on.
    const qsizetype formats = control.document()->allFormats().size();
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < 50; ++i) {
        // Up to the start of the second block, so the first line goes together with its line break
        // and the other line moves to the top.
        control.DropRange(0, control.document()->firstBlock().next().position());
        ids.push_back(line("c :)", 2, "smile", Qt::yellow));
        EXPECT_EQ(control.ObjectCount(), 2);
        EXPECT_EQ(control.ScanObjects(), control.Objects());
    }
    // The first round drops the line "a" and frees its identity, which the next look-alike takes.
    // Later rounds hand the two identities back and forth.
    EXPECT_EQ(ids.front(), first);
    EXPECT_EQ(control.document()->allFormats().size(), formats) << "a format for every picture ever shown";
    EXPECT_EQ(inserted.back(), ids.back()) << "a lent identity arrives like a new one";
    // Another look, and a plain deletion: new identities.
    control.DropRange(0, control.document()->firstBlock().next().position());
    const std::uint64_t other = line("d :(", 2, "frown", Qt::blue);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), other), 0);
    // The picture of the remaining "c" line. It goes through DeleteRange and not DropRange, so its
    // identity stays reserved, while the next "smile" may still take the one dropped above.
    const std::uint64_t kept = control.Objects().front().Id;
    control.DeleteRange(0, control.document()->firstBlock().next().position());
    EXPECT_NE(line("e :)", 2, "smile", Qt::yellow), kept);
}

} // namespace
} // namespace kelvo
