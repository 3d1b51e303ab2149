// Files on their way as the chat shows them: sizes, speeds and the time
// left in both languages, the page of an offer that arrived, and the
// console line of every transfer event.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "chat/FileTexts.h"
#include "chat/presentation_fixture.h"
#include "platform/cp1251_qt.h"

namespace kelvo {
namespace {

using test::Presentation;

// Reads a language file from the program's data folder, so the texts expected below are tied to
// the wording that ships: rewording an entry there means changing the table here too.
MessageCatalogue Shipped(const char* language) { return MessageCatalogue::Load(KELVO_DATA_DIR, language); }

// The text functions return code page 1251 bytes, while the expected strings in this source are
// UTF-8. Without the conversion every Russian comparison would fail on encoding rather than on
// words.
std::string Utf8(const std::string& cp1251) { return FromCp1251(cp1251).toStdString(); }

// Sizes step up a unit at 1024, with one decimal below ten and none from ten on. 2,411,724 /
// 1,048,576 is just under 2.3 and reads "2.3 MB"; 15,728,640 is exactly 15 MB and has no decimal.
// TB is the last unit, so the largest 64-bit value, about 2^64 / 2^40, stays at 16777216 TB.
TEST(FileTexts, sizes_speeds_and_time_left_read_in_each_language) {
    const MessageCatalogue en = Shipped("english.lng");
    const MessageCatalogue ru = Shipped("russian.lng");
    struct Case {
        std::uint64_t bytes;
        const char* english;
        const char* russian;
    };
    for (const Case& c : std::vector<Case>{
             {0, "0 bytes", "0 байт"},
             {1023, "1023 bytes", "1023 байт"},
             {1024, "1.0 KB", "1,0 КБ"},
             {2'411'724, "2.3 MB", "2,3 МБ"},
             {15'728'640, "15 MB", "15 МБ"},
             // 9.96 MB rounds to 10.0: written as the whole number.
             {10'443'000, "10 MB", "10 МБ"},
             {1'099'511'627'776, "1.0 TB", "1,0 ТБ"},
             {~std::uint64_t{0}, "16777216 TB", "16777216 ТБ"},
         }) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(Utf8(SizeText(c.bytes, en)), c.english);
        EXPECT_EQ(Utf8(SizeText(c.bytes, ru)), c.russian);
    }
    EXPECT_EQ(Utf8(SpeedText(5.2 * 1024 * 1024, en)), "5.2 MB/s");
    EXPECT_EQ(Utf8(SpeedText(5.2 * 1024 * 1024, ru)), "5,2 МБ/с");
    // A speed of zero gives an empty text, not a rate of "0 bytes/s".
    EXPECT_EQ(SpeedText(0, en), "");
    // Digits are grouped in threes, by a comma in English and a no-break space in Russian. That
    // space exists in code page 1251, so it survives the conversion in Utf8.
    for (const auto& [count, english, russian] : std::vector<std::tuple<std::uint64_t, const char*, const char*>>{
             {0, "0", "0"}, {999, "999", "999"}, {5'744, "5,744", "5\u00a0744"}, {1'234'567, "1,234,567", "1\u00a0234\u00a0567"}}) {
        EXPECT_EQ(Utf8(CountText(count, en)), english);
        EXPECT_EQ(Utf8(CountText(count, ru)), russian);
    }

    // Time left is bytes over speed, rounded up to a whole second: 1001 / 100 is 10.01 and reads
    // 11 s. 18,500 / 100 is 185 s, or 3 min 5 s. From an hour on the seconds are dropped: 7800 s
    // is 2 h 10 min.
    struct Left {
        std::uint64_t bytes;
        double speed;
        const char* english;
        const char* russian;
    };
    for (const Left& c : std::vector<Left>{
             {1000, 100, "10 s left", "осталось 10 с"},
             {1001, 100, "11 s left", "осталось 11 с"},
             {18'500, 100, "3 min 5 s left", "осталось 3 мин 5 с"},
             {7'800'000, 1000, "2 h 10 min left", "осталось 2 ч 10 мин"},
             {1000, 0, "", ""},          // no speed yet
             {0, 100, "", ""},           // nothing left
             {1'000'000'000, 1, "", ""}, // past any sense
         }) {
        SCOPED_TRACE(c.english);
        EXPECT_EQ(Utf8(TimeLeftText(c.bytes, c.speed, en)), c.english);
        EXPECT_EQ(Utf8(TimeLeftText(c.bytes, c.speed, ru)), c.russian);
    }
}

// Every way a transfer can end has its own words in both files (no
// "ERROR"), naming the peer where the peer did it.
TEST(FileTexts, every_failure_has_its_words_in_both_languages) {
    // The list is kept by hand: a new TransferFailure value is checked here only once it is added.
    const TransferFailure all[] = {
        TransferFailure::Cancelled,    TransferFailure::CancelledByPeer, TransferFailure::Unreadable,
        TransferFailure::WriteFailed,  TransferFailure::HashMismatch,    TransferFailure::PeerGone,
        TransferFailure::Refused,      TransferFailure::Expired,         TransferFailure::Misbehaved,
        TransferFailure::ListenFailed, TransferFailure::NotSent,         TransferFailure::NoSpace,
    };
    for (const char* language : {"english.lng", "russian.lng"}) {
        const MessageCatalogue catalogue = Shipped(language);
        // Started afresh for each language, since texts need to differ only from others in the
        // same file.
        std::vector<std::string> seen;
        for (TransferFailure why : all) {
            SCOPED_TRACE(std::string(language) + " " + std::to_string(static_cast<int>(why)));
            // Direction, progress and nick are the same for each reason, so any difference between
            // two texts comes from the reason alone.
            const std::string text = FailureText(why, TransferDirection::Download, true, "bob", catalogue);
            EXPECT_EQ(text.find("ERROR"), std::string::npos);
            // A percent sign left over would be a placeholder that was never filled in.
            EXPECT_EQ(text.find('%'), std::string::npos);
            for (const std::string& other : seen) EXPECT_NE(text, other);
            seen.push_back(text);
        }
        // The peer's part: declined before any byte, cancelled after.
        const std::string declined =
            FailureText(TransferFailure::CancelledByPeer, TransferDirection::Upload, false, "bob", catalogue);
        const std::string cancelled =
            FailureText(TransferFailure::CancelledByPeer, TransferDirection::Upload, true, "bob", catalogue);
        EXPECT_NE(declined, cancelled);
        EXPECT_NE(declined.find("bob"), std::string::npos);
    }
}

// Short made-up words keep the presenter's tests independent of the shipped wording. The
// placeholders are filled in order, and the order differs by key: FileReceivingC takes time, file,
// nick, but FileSendingC takes time, nick, file. Only the units and failure reasons used below
// have entries, so a case with another one needs its key added here.
constexpr const char* kFileCatalogue =
    "[Project_Messages]\r\n"
    "FileBytes=%s b\r\nFileKB=%s K\r\nFileMB=%s M\r\nFileDecimalMark=.\r\n"
    "FileOfferLine=offers %s (%s)\r\n"
    "FileOfferC=[%s] %s offers %s (%s)\r\nFileOfferedC=[%s] to %s: %s (%s)\r\n"
    "FileReceivingC=[%s] getting %s from %s\r\nFileSendingC=[%s] %s gets %s\r\n"
    "FileReceivedC=[%s] got %s from %s: %s\r\nFileSentC=[%s] %s has %s\r\n"
    "FileDeclinedC=[%s] %s said no to %s\r\nFileYouDeclinedC=[%s] no to %s from %s\r\n"
    "FileCancelledC=[%s] %s with %s cancelled: %s\r\nFileFailedC=[%s] %s with %s failed: %s\r\n"
    "FileWhyCancelled=by you\r\nFileWhyPeerCancelled=by %s\r\nFileWhyHashMismatch=damaged\r\n"
    "FileWhyPeerGone=%s gone\r\n";

// An offer opens a message page as a private message does, but the page
// shows a readable line (never the message's tail) and carries the card.
TEST(FilePresentation, an_offer_opens_its_page_with_a_readable_line_and_its_card) {
    Presentation p(MessageCatalogue(IniDocument::Parse(kFileCatalogue)));
    // The colour is stored with red in the lowest byte, so 0x00563412 appears in the page's markup
    // as #^123456.
    p.presenter.Settings.MyColor = 0x00563412;
    p.presenter.ShowFileOffer({"0123456789abcdef", "bob", "192.0.2.2", "report.pdf", 2'411'724});
    // The page's title is also its key: the tab, the page's contents, the card and the notice are
    // all looked up or matched by it.
    const std::string page = "[12:00:01] <-bob";
    EXPECT_EQ(p.screen.MessageTabs, std::vector<std::string>{page});
    EXPECT_EQ(p.screen.MessagePages[page].Recipients, "192.0.2.2");
    EXPECT_EQ(p.screen.MessagePages[page].Icon, IconRole::Private);
    EXPECT_EQ(p.screen.MessagePages[page].Lines,
              std::vector<std::string>{"\r\n#^666666>bob [12:00:01]#^123456\r\noffers report.pdf (2.3 M)"});
    // The card is bound to the page by the offer's id, which appears nowhere in the visible line.
    EXPECT_EQ(p.screen.OfferCards, (std::vector<std::pair<std::string, std::string>>{{page, "0123456789abcdef"}}));
    EXPECT_EQ(p.screen.Console(), std::vector<std::string>{"#^888866[12:00:01] bob offers report.pdf (2.3 M)"});
    EXPECT_EQ(p.player.Played, std::vector<std::string>{"message.wav"});
    EXPECT_EQ(p.notices, std::vector<std::string>{"bob: offers report.pdf (2.3 M) @" + page});
}

TEST(FilePresentation, each_transfer_event_has_its_console_line) {
    // The reason and the started flag matter only for Failed events; the other kinds leave them at
    // their defaults. The size of 2048 is what reads "2.0 K" in the offered line.
    auto event = [](FileEventKind kind, TransferDirection direction, TransferFailure why = TransferFailure::Cancelled,
                    bool started = false) {
        FileEvent e;
        e.Kind = kind;
        e.Direction = direction;
        e.Nick = "bob";
        e.Name = "a.txt";
        e.Size = 2048;
        e.Path = "/home/ann/Downloads/a.txt";
        e.Why = why;
        e.Started = started;
        return e;
    };
    using D = TransferDirection;
    using K = FileEventKind;
    using F = TransferFailure;
    struct Case {
        const char* name;
        FileEvent event;
        std::string line;
    };
    // Colour follows the outcome: 888866 for normal progress, 666666 when either side declined or
    // cancelled, FF0000 for real failures. A Failed event is therefore split by its reason, and
    // CancelledByPeer again by the started flag: false reads "said no to", true reads "cancelled:
    // by bob".
    const std::vector<Case> cases = {
        {"offered", event(K::Offered, D::Upload), "#^888866[12:00:01] to bob: a.txt (2.0 K)"},
        {"upload started", event(K::Started, D::Upload), "#^888866[12:00:01] bob gets a.txt"},
        {"download started", event(K::Started, D::Download), "#^888866[12:00:01] getting a.txt from bob"},
        {"sent", event(K::Done, D::Upload), "#^888866[12:00:01] bob has a.txt"},
        {"received", event(K::Done, D::Download),
         "#^888866[12:00:01] got a.txt from bob: /home/ann/Downloads/a.txt"},
        {"we declined", event(K::Declined, D::Download), "#^666666[12:00:01] no to a.txt from bob"},
        {"the peer declined", event(K::Failed, D::Upload, F::CancelledByPeer, false),
         "#^666666[12:00:01] bob said no to a.txt"},
        {"the peer cancelled", event(K::Failed, D::Upload, F::CancelledByPeer, true),
         "#^666666[12:00:01] a.txt with bob cancelled: by bob"},
        {"we cancelled", event(K::Failed, D::Download, F::Cancelled, true),
         "#^666666[12:00:01] a.txt with bob cancelled: by you"},
        {"damaged", event(K::Failed, D::Download, F::HashMismatch, true),
         "#^FF0000[12:00:01] a.txt with bob failed: damaged"},
        {"peer gone", event(K::Failed, D::Download, F::PeerGone, true),
         "#^FF0000[12:00:01] a.txt with bob failed: bob gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new presentation for each case, so the console holds that event's line and nothing
        // from the case before.
        Presentation p(MessageCatalogue(IniDocument::Parse(kFileCatalogue)));
        p.presenter.ShowFileEvent(c.event);
        EXPECT_EQ(p.screen.Console(), std::vector<std::string>{c.line});
        // Unlike an arriving offer, these events must not open a message page.
        EXPECT_TRUE(p.screen.MessageTabs.empty());
    }
}

} // namespace
} // namespace kelvo
