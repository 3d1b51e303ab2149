// File offers between the transfers and the chat session: ann offers a
// file through her session on the simulated LAN; bob is a bare engine, a
// peer that knows nothing of files, and shows what arrives. The offer's
// listener opens a real TCP port, so the test runs in a network namespace
// of its own (skipped unless root).

#include "chat/FileOffers.h"

#include <gtest/gtest.h>

#include "chat/ChatSession.h"
#include "chat/MessageCatalogue.h"
#include "chat/Settings.h"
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
        StartOnLan(*session, lan, catalogue, "ann", 500);
    }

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

    // Bob's side of the program recognises it once.
    TempFolder bobFolder;
    sim::SimSessionHost bobHost(lan.AddHost("192.0.2.9"));
    ChatSession bobSession(bobHost);  // never started: recognising needs no engine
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
    EXPECT_EQ(bobOffers.Recognise("ann", "192.0.2.1", text), sent);
    EXPECT_EQ(bobOffers.Recognise("ann", "192.0.2.1", text), sent);  // a resent message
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
    FileOffer offer;
    offer.name = QStringLiteral("x.bin");
    offer.size = 1;
    offer.sha256 = QString(64, QLatin1Char('0'));
    offer.token = QString(32, QLatin1Char('1'));
    offer.port = 8178;
    auto idOf = [](std::size_t n) { return QStringLiteral("%1").arg(n, 16, 16, QLatin1Char('0')); };
    for (std::size_t n = 0; n < FileOffers::kMaxRemembered + 10; ++n) {
        offer.id = idOf(n);
        const std::string text = ToCp1251(OfferMessageText(offer, QStringLiteral("offers")));
        ASSERT_TRUE(offers->Recognise("carl", "192.0.2.3", text)) << n;
        if (n == 0) {
            EXPECT_TRUE(offers->Accept(offer.id, QString::fromStdString(folder.Path())));
        }
    }
    EXPECT_TRUE(offers->PeerOf(idOf(0)));    // accepted: kept while it runs (or until it ends)
    EXPECT_FALSE(offers->IncomingOffer(idOf(1)));
    EXPECT_FALSE(offers->IncomingOffer(idOf(10)));
    EXPECT_TRUE(offers->IncomingOffer(idOf(11)));
    EXPECT_TRUE(offers->IncomingOffer(idOf(FileOffers::kMaxRemembered + 9)));
}

INSTANTIATE_TEST_SUITE_P(Languages, FileOffersOnLan, ::testing::Values("english.lng", "russian.lng"));

} // namespace
} // namespace kelvo
