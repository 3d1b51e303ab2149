// File offers between the transfers and the chat session: ann offers a
// file through her session on the simulated LAN; bob is a bare engine, a
// peer that knows nothing of files, and shows what arrives. The offer's
// listener opens a real TCP port, so the test runs in a network namespace
// of its own (skipped unless root).

#include "chat/FileOffers.h"

#include <gtest/gtest.h>

#include <tuple>

#include "chat/ChatSession.h"
#include "chat/FileTexts.h"
#include "chat/MessageCatalogue.h"
#include "chat/Settings.h"
#include "net/Datagram.h"
#include "platform/cp1251_qt.h"
#include "platform/private_network.h"
#include "platform/qt_app.h"
#include "platform/temp_folder.h"
#include "sim_peers.h"
#include "session_on_lan.h"
#include "sim_session.h"

namespace kelvo {
namespace {

using testing::RunEventsUntil;

class FileOffersOnLan : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        std::string why;
        if (!testing::EnterPrivateNetwork(why)) GTEST_SKIP() << why;
        testing::TestApp();
        catalogue = MessageCatalogue::Load(KELVO_DATA_DIR, GetParam());
        bob = &lan.AddHost("192.0.2.2");
        sim::StartPeer(*bob, "bob");
        bob->OnEvent = [this](const EngineEvent& e) {
            if (const auto* m = std::get_if<PrivateMessageReceived>(&e)) bobGot.push_back(m->Text);
        };
        annHost = std::make_unique<sim::SimSessionHost>(lan.AddHost("192.0.2.1"));
        session = std::make_unique<ChatSession>(*annHost);
        transfers = std::make_unique<FileTransfers>(0);
        offers = std::make_unique<FileOffers>(*session, *transfers, catalogue);
        offers->Now = [this] { return lan.Now(); };
        // As the window and kelvo-peer do: every private message is shown
        // to the offers first.
        session->OnEvent = [this](const EngineEvent& e) {
            if (const auto* m = std::get_if<PrivateMessageReceived>(&e))
                if (!offers->Recognise(m->From, m->Address, m->Text)) annShown.push_back(m->Text);
        };
        QObject::connect(offers.get(), &FileOffers::OfferArrived,
                         [this](const std::string& nick, const std::string& address, const FileOffer& offer) {
                             arrived.push_back({nick, address, offer.id});
                         });
        StartOnLan(*session, lan, catalogue, "ann", 500);
    }

    // A private message to ann from any address, as a raw socket can send it.
    void Forge(const std::string& nick, const std::string& from, const QString& text) {
        std::string datagram = BuildHeader(cmdPrivate, forgedNumber++);
        for (const std::string& field : {nick, std::string("ann"), ToCp1251(text)}) datagram += field + '\0';
        lan.Forge(from, "192.0.2.1", datagram);
        lan.RunFor(20);
    }

    static FileOffer Offer(std::size_t n, const QString& name = QStringLiteral("x.bin")) {
        FileOffer offer;
        offer.id = QStringLiteral("%1").arg(n, 16, 16, QLatin1Char('0'));
        offer.name = name;
        offer.size = 1;
        offer.sha256 = QString(64, QLatin1Char('0'));
        offer.token = QString(32, QLatin1Char('1'));
        offer.port = 8178;
        return offer;
    }

    struct Arrival {
        std::string nick, address;
        QString id;
    };

    // The text bob's engine raised for ann's offer of `name`.
    std::string OfferAsBobSeesIt(const std::string& name, const std::string& bytes, FileOffer& sent) {
        folder.Write(name, bytes);
        bool done = false;
        QObject::connect(offers.get(), &FileOffers::OfferSent,
                         [&](const std::string& nick, const std::string& address, const FileOffer& offer) {
                             EXPECT_EQ(nick, "bob");
                             EXPECT_EQ(address, "192.0.2.2");
                             sent = offer;
                             done = true;
                         });
        offers->OfferFile("bob", "192.0.2.2", QString::fromStdString(folder.File(name)));
        EXPECT_TRUE(RunEventsUntil([&] { return done; }, 5000));
        lan.RunFor(500);
        return bobGot.empty() ? std::string() : bobGot.back();
    }

    sim::SimLan lan;
    sim::SimHost* bob = nullptr;
    std::vector<std::string> bobGot;
    std::unique_ptr<sim::SimSessionHost> annHost;
    std::unique_ptr<ChatSession> session;
    std::unique_ptr<FileTransfers> transfers;
    std::unique_ptr<FileOffers> offers;
    MessageCatalogue catalogue;
    TempFolder folder;
    std::vector<std::string> annShown;
    std::vector<Arrival> arrived;
    uint16_t forgedNumber = 1000;
};

TEST_P(FileOffersOnLan, a_peer_without_files_reads_the_offer_and_a_kelvo_peer_recognises_it) {
    FileOffer sent;
    const std::string text = OfferAsBobSeesIt("report.pdf", std::string(2411724, 'r'), sent);
    ASSERT_FALSE(text.empty());
    // The readable part first, in the sender's language, as the language
    // file words it.
    const std::string readable = catalogue.Format("FileOffered", {"report.pdf", "2.3 MB"});
    EXPECT_EQ(text.substr(0, readable.size()), readable);
    EXPECT_EQ(FileOffers::ReadablePart(text), readable);
    // No smiley of the default table turns part of it into a picture.
    for (const IniKeyValue& smiley : DefaultSmileys()) {
        const std::string code = smiley.first[0] == '_' ? smiley.first.substr(1) : smiley.first;
        EXPECT_EQ(text.find(code), std::string::npos) << code;
    }
    // The token is in the message (that is how bob gets it), never in a
    // signal's text.
    EXPECT_NE(text.find(sent.token.toStdString()), std::string::npos);

    // Bob's side of the program (which knows ann from the LAN) recognises
    // it once.
    TempFolder bobFolder;
    sim::SimSessionHost bobHost(lan.AddHost("192.0.2.9"));
    ChatSession bobSession(bobHost);
    StartOnLan(bobSession, lan, catalogue, "bobby", 500);
    FileTransfers bobTransfers(0);
    FileOffers bobOffers(bobSession, bobTransfers, catalogue);
    int arrivals = 0;
    QObject::connect(&bobOffers, &FileOffers::OfferArrived,
                     [&](const std::string& nick, const std::string& address, const FileOffer& offer) {
                         ++arrivals;
                         EXPECT_EQ(nick, "ann");
                         EXPECT_EQ(address, "192.0.2.1");
                         EXPECT_EQ(offer, sent);
                     });
    EXPECT_EQ(bobOffers.Recognise("ann", "192.0.2.1", text)->offer, sent);
    EXPECT_EQ(bobOffers.Recognise("ann", "192.0.2.1", text)->offer, sent);  // a resent message
    EXPECT_EQ(arrivals, 1);
    // The same id from another address is nobody's offer here.
    EXPECT_FALSE(bobOffers.Recognise("eve", "192.0.2.66", text));
    EXPECT_FALSE(bobOffers.Recognise("ann", "192.0.2.1", "hello"));
    EXPECT_EQ(FileOffers::ReadablePart("hello"), "hello");
    ASSERT_TRUE(bobOffers.PeerOf(sent.id));
    EXPECT_EQ(bobOffers.PeerOf(sent.id)->nick, "ann");

    // Declined once, it is gone; an unknown id is nothing to accept.
    EXPECT_FALSE(bobOffers.Accept(QStringLiteral("ffffffffffffffff"), QString::fromStdString(bobFolder.Path())));
    EXPECT_TRUE(bobOffers.Decline(sent.id));
    EXPECT_FALSE(bobOffers.Decline(sent.id));
    EXPECT_FALSE(bobOffers.Accept(sent.id, QString::fromStdString(bobFolder.Path())));
}

TEST_P(FileOffersOnLan, an_offer_whose_message_cannot_go_is_withdrawn_as_not_sent) {
    session->Shutdown();
    folder.Write("a.txt", "a");
    std::vector<TransferFailure> failures;
    QObject::connect(offers.get(), &FileOffers::Failed,
                     [&](const QString&, const std::string& nick, const std::string&, TransferDirection direction,
                         TransferFailure why) {
                         EXPECT_EQ(nick, "bob");
                         EXPECT_EQ(direction, TransferDirection::Upload);
                         failures.push_back(why);
                     });
    const QString id = offers->OfferFile("bob", "192.0.2.2", QString::fromStdString(folder.File("a.txt")));
    ASSERT_TRUE(RunEventsUntil([&] { return !failures.empty(); }, 5000));
    EXPECT_EQ(failures, std::vector<TransferFailure>{TransferFailure::NotSent});
    EXPECT_FALSE(offers->PeerOf(id));
    EXPECT_FALSE(offers->Cancel(id));
}

TEST_P(FileOffersOnLan, only_so_many_offers_are_remembered_the_oldest_untaken_go_first) {
    // Enough peers that the bound in all is reached before any address's own.
    std::vector<std::string> addresses;
    for (std::size_t i = 0; i * FileOffers::kMaxPerAddress < FileOffers::kMaxRemembered + 10; ++i) {
        addresses.push_back("192.0.2." + std::to_string(20 + i));
        sim::StartPeer(lan.AddHost(addresses.back()), "carl" + std::to_string(i));
    }
    lan.RunFor(500);
    std::vector<QString> forgotten;
    QObject::connect(offers.get(), &FileOffers::OfferForgotten, [&](const QString& id) { forgotten.push_back(id); });
    for (std::size_t n = 0; n < FileOffers::kMaxRemembered + 10; ++n) {
        const std::size_t from = n / FileOffers::kMaxPerAddress;
        const std::string text = ToCp1251(OfferMessageText(Offer(n), QStringLiteral("offers")));
        ASSERT_TRUE(offers->Recognise("carl" + std::to_string(from), addresses[from], text)) << n;
        if (n == 0) {
            EXPECT_TRUE(offers->Accept(Offer(n).id, QString::fromStdString(folder.Path())));
        }
    }
    EXPECT_TRUE(offers->PeerOf(Offer(0).id));    // accepted: kept while it runs (or until it ends)
    EXPECT_FALSE(offers->IncomingOffer(Offer(1).id));
    EXPECT_FALSE(offers->IncomingOffer(Offer(10).id));
    EXPECT_TRUE(offers->IncomingOffer(Offer(11).id));
    EXPECT_TRUE(offers->IncomingOffer(Offer(FileOffers::kMaxRemembered + 9).id));
    ASSERT_EQ(forgotten.size(), 10u);
    EXPECT_EQ(forgotten.front(), Offer(1).id);
}

TEST_P(FileOffersOnLan, a_flood_from_one_address_is_bounded_and_told_as_one_count) {
    std::vector<std::tuple<std::string, std::string, std::uint64_t>> folded;
    QObject::connect(offers.get(), &FileOffers::OffersFolded,
                     [&](const std::string& nick, const std::string& address, std::uint64_t count) {
                         folded.emplace_back(nick, address, count);
                     });
    const std::size_t flood = 1000;
    for (std::size_t n = 0; n < flood; ++n)
        ASSERT_TRUE(offers->Recognise("bob", "192.0.2.2", ToCp1251(OfferMessageText(Offer(n), {}))));
    EXPECT_EQ(arrived.size(), FileOffers::kMaxPerAddress);
    EXPECT_TRUE(folded.empty());  // told once the flood pauses (here: at once)
    offers->FlushFolded();
    ASSERT_EQ(folded.size(), 1u);
    EXPECT_EQ(folded[0], std::make_tuple(std::string("bob"), std::string("192.0.2.2"),
                                         std::uint64_t{flood - FileOffers::kMaxPerAddress}));
    // Declining frees room, but only as fast as the rate allows: the
    // burst is spent, and one more comes in every kOfferEveryMs.
    for (std::size_t n = 0; n < 4; ++n) EXPECT_TRUE(offers->Decline(Offer(n).id));
    offers->Recognise("bob", "192.0.2.2", ToCp1251(OfferMessageText(Offer(flood), {})));
    EXPECT_EQ(arrived.size(), FileOffers::kMaxPerAddress);
    lan.RunFor(FileOffers::kOfferEveryMs);
    offers->Recognise("bob", "192.0.2.2", ToCp1251(OfferMessageText(Offer(flood + 1), {})));
    EXPECT_EQ(arrived.size(), FileOffers::kMaxPerAddress + 1);
}

// Who an offer is from, as the peer table knew the address before the
// offer came: the nick when the table knows it there, else the address;
// an address nobody was known at gives nothing to pull from.
TEST_P(FileOffersOnLan, an_offer_names_its_sender_as_the_table_knew_the_address) {
    struct Case {
        const char* nick;
        const char* from;
        const char* shownAs;  // nullptr: refused
    };
    const Case cases[] = {
        {"bob", "192.0.2.2", "bob"},
        {"carol", "192.0.2.2", "192.0.2.2"},  // another peer's nick from bob's address
        {"carol", "192.0.2.2", "192.0.2.2"},  // again, after the first put carol@.2 into the table
        {"eve", "192.0.2.66", nullptr},       // an address nobody was known at
        {"eve", "192.0.2.66", nullptr},       // nor after the first offer from it
    };
    std::size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.nick) + "@" + c.from + " #" + std::to_string(n));
        arrived.clear();
        const FileOffer offer = Offer(++n);
        Forge(c.nick, c.from, OfferMessageText(offer, QStringLiteral("offers the file x.bin")));
        lan.RunFor(200);
        // Never shown as a message, whatever came of it.
        EXPECT_TRUE(annShown.empty());
        if (!c.shownAs) {
            EXPECT_TRUE(arrived.empty());
            EXPECT_FALSE(offers->Accept(offer.id, QString::fromStdString(folder.Path())));
            continue;
        }
        ASSERT_EQ(arrived.size(), 1u);
        EXPECT_EQ(arrived[0].nick, c.shownAs);
        EXPECT_EQ(arrived[0].address, c.from);
        const auto peer = offers->PeerOf(offer.id);
        ASSERT_TRUE(peer);
        EXPECT_EQ(peer->claimed, c.nick);
        EXPECT_EQ(peer->knownAs, "bob");
    }
}

TEST_P(FileOffersOnLan, a_withdrawn_offer_closes_at_the_receiver_only_with_its_token) {
    std::vector<QString> withdrawn;
    QObject::connect(offers.get(), &FileOffers::OfferWithdrawn,
                     [&](const QString& id, const std::string& nick, const std::string& address) {
                         EXPECT_EQ(nick, "bob");
                         EXPECT_EQ(address, "192.0.2.2");
                         withdrawn.push_back(id);
                     });
    // The sender's own words name another file than the one offered: what
    // a history keeps is this program's description, with the name as it
    // would be saved.
    const FileOffer offer = Offer(7, QStringLiteral("../../.bashrc"));
    const auto recognised =
        offers->Recognise("bob", "192.0.2.2", ToCp1251(OfferMessageText(offer, QStringLiteral("holiday.jpg (12 KB)"))));
    ASSERT_TRUE(recognised);
    EXPECT_EQ(recognised->description, catalogue.Format("FileOfferLine", {"_.._.bashrc", SizeText(1, catalogue)}));

    FileOffer forged = offer;
    forged.token = QString(32, QLatin1Char('f'));
    for (const auto& [from, text] : {std::pair{"192.0.2.2", WithdrawalMessageText(forged, QStringLiteral("withdrew"))},
                                     std::pair{"192.0.2.9", WithdrawalMessageText(offer, QStringLiteral("withdrew"))}})
        EXPECT_TRUE(offers->Recognise("bob", from, ToCp1251(text))->withdrawal);
    EXPECT_TRUE(withdrawn.empty());
    EXPECT_TRUE(offers->IncomingOffer(offer.id));

    const auto closed = offers->Recognise("bob", "192.0.2.2", ToCp1251(WithdrawalMessageText(offer, QStringLiteral("withdrew"))));
    ASSERT_TRUE(closed && closed->withdrawal);
    EXPECT_EQ(closed->description, catalogue.Format("FileWithdrawn", {"_.._.bashrc"}));
    EXPECT_EQ(withdrawn, std::vector<QString>{offer.id});
    EXPECT_FALSE(offers->IncomingOffer(offer.id));
    EXPECT_FALSE(offers->Accept(offer.id, QString::fromStdString(folder.Path())));
}

TEST_P(FileOffersOnLan, cancelling_an_offer_the_peer_was_told_of_tells_it_the_offer_is_withdrawn) {
    FileOffer sent;
    OfferAsBobSeesIt("draft.txt", "draft", sent);
    ASSERT_EQ(bobGot.size(), 1u);
    EXPECT_TRUE(offers->Cancel(sent.id));
    lan.RunFor(500);
    ASSERT_EQ(bobGot.size(), 2u);
    // A peer without files reads a line; this program finds the offer.
    const QString text = FromCp1251(bobGot[1]);
    EXPECT_EQ(ToCp1251(OfferReadablePart(text)), catalogue.Format("FileWithdrawn", {"draft.txt"}));
    EXPECT_EQ(ParseWithdrawalMessage(text), (OfferWithdrawal{sent.id, sent.token}));
}

INSTANTIATE_TEST_SUITE_P(Languages, FileOffersOnLan, ::testing::Values("english.lng", "russian.lng"));

} // namespace
} // namespace kelvo
