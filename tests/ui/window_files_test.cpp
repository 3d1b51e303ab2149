// Files in the window: an offer from bob arrives as a card on its message
// page (never as the message's tail) and is saved, declined or cancelled
// from the keyboard; files dropped onto bob in the user list or onto his
// message page are offered to him, with progress and the end on the card.
//
// The chat runs on the simulated LAN; the files go over real TCP, on the
// loopback of a network namespace of the test's own (skipped unless root):
// bob's address on the simulated LAN is 127.0.0.1, and bob's side of the
// files is a FileTransfers of the test's own that offers to and pulls from
// 127.0.0.1.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QScreen>
#include <QPushButton>
#include <QTcpServer>
#include <QThread>
#include <QToolButton>

#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "chat/FileOffers.h"
#include "chat/FileTexts.h"
#include "files/FileOffer.h"
#include "files/FileTransfers.h"
#include "ui/FileCard.h"
#include "ui/FileStrip.h"
#include "ui/FileWiring.h"
#include "ui/MessageTabs.h"
#include "ui/WindowStartup.h"
#include "platform/private_network.h"
#include "ui/FindBar.h"

#include <unistd.h>
#include "window_fixture.h"

namespace kelvo {
namespace {

using testing::WindowOnLan;

constexpr const char* kBobAddress = "127.0.0.1";

class WindowFiles : public ::testing::Test, public WindowOnLan {
protected:
    void SetUp() override {
        // Before the first socket and the transfers' threads, which follow
        // the test's thread into the namespace.
        std::string why;
        if (!testing::EnterPrivateNetwork(why)) GTEST_SKIP() << why;
        bobFiles = std::make_unique<FileTransfers>(0);
        WriteIni("[Main]\r\nMyName=ann\r\nLanguage=english.lng\r\n");
        std::filesystem::create_directory(folder.File("down"));
        std::filesystem::create_directory(folder.File("bob"));
        filePort = 0;
        downloadFolder = QString::fromStdString(folder.File("down"));
        bob = &AddPeer("bob", kBobAddress);
        bob->OnEvent = [this](const EngineEvent& event) {
            if (const auto* e = std::get_if<PrivateMessageReceived>(&event)) heardByBob.push_back(e->Text);
        };
        ASSERT_TRUE(Start());
        QObject::connect(bobFiles.get(), &FileTransfers::OfferReady, [this](const QString&, const FileOffer& offer) {
            bobOffers.push_back(offer);
        });
        QObject::connect(bobFiles.get(), &FileTransfers::Finished,
                         [this](const QString& id, TransferDirection, const QString& path) {
                             bobFinished.push_back(id + " " + path);
                         });
        QObject::connect(bobFiles.get(), &FileTransfers::Failed,
                         [this](const QString& id, TransferDirection direction, TransferFailure why) {
                             bobFailed.push_back({id, direction, why});
                         });
    }

    WindowParts& P() const { return window->Parts(); }

    // The window and its file transfers' threads given time, boundedly:
    // true once `done` holds.
    bool Until(const std::function<bool()>& done) {
        for (int round = 0; round < 2000 && !done(); ++round) {
            lan.RunFor(10);
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        return done();
    }

    std::string MakeFile(const std::string& name, std::size_t size) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
        folder.Write(name, bytes);
        return folder.File(name);
    }

    // Bob offers a file to ann, as his program would: the offer's message
    // with its tail, sent privately.
    FileOffer BobOffers(const std::string& path) {
        const std::size_t before = bobOffers.size();
        bobFiles->Offer(QString::fromStdString(path), kBobAddress);
        EXPECT_TRUE(Until([&] { return bobOffers.size() > before; }));
        const FileOffer offer = bobOffers.back();
        const QString text = OfferMessageText(offer, QStringLiteral("offers the file %1").arg(offer.name));
        bob->Engine().SendPrivate("ann", ToCp1251(text), "192.0.2.1");
        lan.RunFor(100);
        Settle();
        return offer;
    }

    // An offer from bob of a file nobody serves, with any name.
    FileOffer BobOffersNothing(const QString& name, std::uint16_t port = 9) {
        FileOffer offer;
        offer.id = QStringLiteral("%1").arg(++handMade, 16, 16, QLatin1Char('0'));
        offer.name = name;
        offer.size = 1000;
        offer.sha256 = QString(64, QLatin1Char('a'));
        offer.token = QString(32, QLatin1Char('b'));
        offer.port = port;
        bob->Engine().SendPrivate("ann", ToCp1251(OfferMessageText(offer, QStringLiteral("offers a file"))), "192.0.2.1");
        lan.RunFor(100);
        Settle();
        return offer;
    }

    // The offer's message page shown, as a click on its tab shows it.
    void ShowNewestMessagePage() { P().Messages->Select(Messages().count() - 1); }

    std::vector<FileCard*> ShownCards() const { return P().Strip->ShownCards(); }

    // The files dragged from a file manager and dropped at a point of a
    // widget; whether the widget took them.
    static bool DropFiles(QWidget& target, const QPoint& at, const QStringList& paths) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& path : paths) urls.push_back(QUrl::fromLocalFile(path));
        data.setUrls(urls);
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &enter);
        if (!enter.isAccepted()) return false;
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &drop);
        return drop.isAccepted();
    }

    QPoint BobInTheList() {
        auto& list = *Find<QListWidget>("UserList");
        for (int row = 0; row < list.count(); ++row)
            if (list.item(row)->text() == QLatin1String("bob")) return list.visualItemRect(list.item(row)).center();
        ADD_FAILURE() << "bob is not in the list";
        return {};
    }

    std::string Console() { return PageText(ChannelStore(), "#"); }

    struct Failure {
        QString id;
        TransferDirection direction;
        TransferFailure why;
    };
    sim::SimHost* bob = nullptr;
    std::unique_ptr<FileTransfers> bobFiles;
    std::vector<FileOffer> bobOffers;
    std::vector<QString> bobFinished;
    std::vector<Failure> bobFailed;
    std::vector<std::string> heardByBob;
    int handMade = 0;
};

TEST_F(WindowFiles, an_offer_shows_a_card_and_save_from_the_keyboard_downloads_it) {
    const std::string path = MakeFile("report.pdf", 300'000);
    const FileOffer offer = BobOffers(path);

    // A page of its own with a readable line, the tail nowhere.
    ASSERT_EQ(Messages().count(), 2);
    const std::string page = MessageStore().Pages[1].first;
    EXPECT_NE(PageText(MessageStore(), page).find("report.pdf"), std::string::npos);
    EXPECT_EQ(PageText(MessageStore(), page).find("kelvo-file"), std::string::npos);
    EXPECT_EQ(PageText(MessageStore(), page).find(offer.token.toStdString()), std::string::npos);
    EXPECT_NE(Console().find("bob offers you the file report.pdf"), std::string::npos);
    // The card waits on its page; the "~" page shows none.
    EXPECT_TRUE(ShownCards().empty());
    EXPECT_FALSE(P().Strip->isVisible());
    ShowNewestMessagePage();
    ASSERT_EQ(ShownCards().size(), 1u);
    FileCard& card = *ShownCards().front();
    EXPECT_TRUE(P().Strip->isVisible());
    EXPECT_EQ(card.Name(), QStringLiteral("report.pdf"));
    EXPECT_EQ(card.DetailText(), QStringLiteral("293 KB, from bob"));
    EXPECT_TRUE(card.SaveButton()->isVisible());
    EXPECT_TRUE(card.SaveAsButton()->isVisible());
    EXPECT_TRUE(card.DeclineButton()->isVisible());

    // Alt+F takes the keyboard to the card's first button; Enter presses it.
    ASSERT_TRUE(Activate());
    KeyToFocus(Qt::Key_F, Qt::AltModifier);
    ASSERT_EQ(Focused(), card.SaveButton());
    KeyToFocus(Qt::Key_Return);
    // On its way at once: the bar, the bytes so far and Cancel, which has
    // the keyboard now that Save is gone.
    EXPECT_TRUE(card.Bar()->isVisible());
    EXPECT_EQ(card.DetailText(), QStringLiteral("0 bytes of 293 KB"));
    EXPECT_EQ(Focused(), card.CancelButton());
    ASSERT_TRUE(Until([&] { return card.Now() == FileCard::State::Done; })) << card.DetailText().toStdString();

    const QString saved = QString::fromStdString(folder.File("down/report.pdf"));
    EXPECT_EQ(card.SavedPath(), saved);
    EXPECT_FALSE(card.Bar()->isVisible());
    QFile got(saved);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll().toStdString(), folder.Read("report.pdf"));
    EXPECT_TRUE(card.DetailText().contains(saved));
    EXPECT_NE(Console().find("Received the file report.pdf from bob"), std::string::npos);

    // Esc goes back to writing; Alt+F (no button's own key) comes back to
    // Open folder, which shows the folder, never the file.
    KeyToFocus(Qt::Key_Escape);
    EXPECT_EQ(Focused(), &Composer());
    KeyToFocus(Qt::Key_F, Qt::AltModifier);
    ASSERT_EQ(Focused(), card.OpenFolderButton());
    opened.clear();
    KeyToFocus(Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(folder.File("down"))));
}

TEST_F(WindowFiles, save_as_puts_the_file_under_the_chosen_name_without_overwriting) {
    folder.Write("down/taken.txt", "mine");
    std::vector<QString> asked;
    std::vector<QString> answers = {QString::fromStdString(folder.File("down/renamed.bin")),
                                    QString::fromStdString(folder.File("down/taken.txt"))};
    P().Outside.ChooseSavePath = [&](const QString& suggested) {
        asked.push_back(suggested);
        const QString answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    };
    for (const char* name : {"one.bin", "two.bin"}) {
        BobOffers(MakeFile(name, 5000));
        // Two offers within a second share one page, as two messages do.
        ShowNewestMessagePage();
        ASSERT_FALSE(ShownCards().empty());
        FileCard& card = *ShownCards().back();
        ASSERT_EQ(card.Name().toStdString(), name);
        card.SaveAsButton()->click();
        ASSERT_TRUE(Until([&] { return card.Now() == FileCard::State::Done; })) << card.DetailText().toStdString();
    }
    EXPECT_EQ(asked, (std::vector<QString>{QString::fromStdString(folder.File("down/one.bin")),
                                           QString::fromStdString(folder.File("down/two.bin"))}));
    EXPECT_EQ(folder.Read("down/renamed.bin"), folder.Read("one.bin"));
    // The name picked was taken: the file keeps its own, the other stays.
    EXPECT_EQ(folder.Read("down/taken.txt"), "mine");
    EXPECT_EQ(folder.Read("down/two.bin"), folder.Read("two.bin"));
}

TEST_F(WindowFiles, decline_reaches_the_sender_and_cancel_ends_a_download) {
    const FileOffer first = BobOffers(MakeFile("first.txt", 1000));
    ShowNewestMessagePage();
    FileCard& declined = *ShownCards().front();
    ASSERT_TRUE(Activate());
    KeyToFocus(Qt::Key_F, Qt::AltModifier);
    KeyToFocus(Qt::Key_Tab);
    KeyToFocus(Qt::Key_Tab);
    ASSERT_EQ(Focused(), declined.DeclineButton());
    KeyToFocus(Qt::Key_Space);
    EXPECT_EQ(declined.Now(), FileCard::State::Ended);
    EXPECT_NE(Console().find("You declined the file first.txt from bob"), std::string::npos);
    ASSERT_TRUE(Until([&] { return !bobFailed.empty(); }));
    EXPECT_EQ(bobFailed[0].id, first.id);
    EXPECT_EQ(bobFailed[0].why, TransferFailure::CancelledByPeer);
    // The card can go; the keyboard stays near.
    declined.RemoveButton()->click();
    Settle();
    EXPECT_TRUE(ShownCards().empty());
    EXPECT_FALSE(P().Strip->isVisible());

    // A sender that takes the connection and sends nothing: the download
    // waits, and Cancel ends it; nothing keeps the file's name.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    FileOffer stuck;
    stuck.id = QStringLiteral("00112233445566ff");
    stuck.name = QStringLiteral("second.bin");
    stuck.size = 2'000'000;
    stuck.sha256 = QString(64, QLatin1Char('a'));
    stuck.token = QString(32, QLatin1Char('b'));
    stuck.port = silent.serverPort();
    bob->Engine().SendPrivate("ann", ToCp1251(OfferMessageText(stuck, QStringLiteral("offers a file"))), "192.0.2.1");
    lan.RunFor(1100);
    Settle();
    ShowNewestMessagePage();
    FileCard& cancelled = *ShownCards().back();
    ASSERT_EQ(cancelled.Name(), QStringLiteral("second.bin"));
    cancelled.SaveButton()->click();
    ASSERT_TRUE(Until([&] { return silent.hasPendingConnections(); }));
    ASSERT_TRUE(cancelled.CancelButton()->isVisible());
    cancelled.CancelButton()->click();
    ASSERT_TRUE(Until([&] { return cancelled.Now() == FileCard::State::Ended; }))
        << cancelled.DetailText().toStdString();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(folder.File("down/second.bin"))));
    EXPECT_NE(Console().find("The transfer of second.bin with bob was cancelled"), std::string::npos);

    // In another language the cards say it again in that one.
    SwitchLanguage(*window, P(), "russian.lng");
    EXPECT_EQ(cancelled.DetailText(), QString::fromUtf8("отменено"));
    EXPECT_EQ(cancelled.SaveButton()->text(), QString::fromUtf8("Со&хранить"));
}

TEST_F(WindowFiles, files_dropped_onto_a_user_are_offered_with_progress_and_cancel) {
    const std::string a = MakeFile("a.bin", 400'000);
    const std::string b = MakeFile("b.txt", 10);
    // Between the entries and on the own entry files do not land.
    auto& list = *Find<QListWidget>("UserList");
    ASSERT_FALSE(DropFiles(*list.viewport(), QPoint(2, 300), {QString::fromStdString(a)}));
    const QList<QListWidgetItem*> own = list.findItems(QStringLiteral("ann"), Qt::MatchExactly);
    ASSERT_EQ(own.size(), 1);
    EXPECT_FALSE(DropFiles(*list.viewport(), list.visualItemRect(own[0]).center(), {QString::fromStdString(a)}));
    EXPECT_EQ(Messages().count(), 1);
    ASSERT_TRUE(DropFiles(*Find<QListWidget>("UserList")->viewport(), BobInTheList(),
                          {QString::fromStdString(a), QString::fromStdString(b)}));

    // A message page to bob opened and shown, with a card per file.
    ASSERT_EQ(Messages().count(), 2);
    EXPECT_EQ(Messages().currentIndex(), 1);
    EXPECT_EQ(MessageStore().PageAt(1)->Recipients, std::string(",") + kBobAddress);
    ASSERT_EQ(ShownCards().size(), 2u);
    FileCard& sent = *ShownCards()[0];
    FileCard& withdrawn = *ShownCards()[1];
    EXPECT_EQ(sent.Name(), QStringLiteral("a.bin"));
    ASSERT_TRUE(Until([&] { return heardByBob.size() == 2; }));
    EXPECT_EQ(sent.Now(), FileCard::State::Waiting);
    EXPECT_EQ(sent.DetailText(), QStringLiteral("391 KB, waiting for bob to accept"));
    EXPECT_NE(Console().find("You offered bob the file a.bin"), std::string::npos);

    // Bob takes the first; the card follows it to the end.
    std::vector<FileOffer> offers;
    for (const std::string& text : heardByBob) {
        const auto offer = ParseOfferMessage(FromCp1251(text));
        ASSERT_TRUE(offer.has_value()) << text;
        offers.push_back(*offer);
    }
    bool progressShown = false;
    QObject::connect(P().Files.get(), &FileOffers::Progress, [&] {
        progressShown = progressShown || sent.Bar()->isVisible();
    });
    bobFiles->Accept(offers[0], kBobAddress, QString::fromStdString(folder.File("bob")));
    ASSERT_TRUE(Until([&] { return sent.Now() == FileCard::State::Done; })) << sent.DetailText().toStdString();
    EXPECT_TRUE(progressShown);
    EXPECT_EQ(sent.DetailText(), QStringLiteral("391 KB, bob has the file"));
    EXPECT_EQ(folder.Read("bob/a.bin"), folder.Read("a.bin"));
    EXPECT_NE(Console().find("bob received the file a.bin"), std::string::npos);

    // The second is withdrawn before bob takes it: he is told so, and his
    // pull ends at once.
    withdrawn.CancelButton()->click();
    ASSERT_TRUE(Until([&] { return withdrawn.Now() == FileCard::State::Ended; }));
    ASSERT_TRUE(Until([&] { return heardByBob.size() == 3; }));
    EXPECT_EQ(ParseWithdrawalMessage(FromCp1251(heardByBob[2])), (OfferWithdrawal{offers[1].id, offers[1].token}));
    EXPECT_EQ(OfferReadablePart(FromCp1251(heardByBob[2])), QStringLiteral("withdrew the file b.txt"));
    bobFiles->Accept(offers[1], kBobAddress, QString::fromStdString(folder.File("bob")));
    ASSERT_TRUE(Until([&] { return !bobFailed.empty(); }));
    EXPECT_EQ(bobFailed[0].why, TransferFailure::CancelledByPeer);
    EXPECT_NE(Console().find("The transfer of b.txt with bob was cancelled"), std::string::npos);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(folder.File("bob/b.txt"))));
}

TEST_F(WindowFiles, files_dropped_onto_a_message_page_go_to_its_recipients) {
    // An ordinary message from bob opens his page; a file dropped there goes to him.
    bob->Engine().SendPrivate("ann", "hi", "192.0.2.1");
    lan.RunFor(100);
    ShowNewestMessagePage();
    const std::string c = MakeFile("c.txt", 100);
    QWidget& page = *Composer().viewport();
    ASSERT_TRUE(DropFiles(page, QPoint(10, 10), {QString::fromStdString(c)}));
    ASSERT_TRUE(Until([&] { return heardByBob.size() == 1; }));
    EXPECT_EQ(ParseOfferMessage(FromCp1251(heardByBob[0]))->name, QStringLiteral("c.txt"));
    ASSERT_EQ(ShownCards().size(), 1u);
    EXPECT_EQ(Messages().count(), 2);  // no page of its own

    // On the "~" page files do not land (nor as text).
    P().Messages->Select(0);
    EXPECT_FALSE(DropFiles(page, QPoint(10, 10), {QString::fromStdString(c)}));
    EXPECT_EQ(Composer().Text(), "");
    // A folder is no file: said on the console, nothing offered.
    P().Messages->Select(1);
    ASSERT_TRUE(DropFiles(page, QPoint(10, 10), {QString::fromStdString(folder.File("bob"))}));
    EXPECT_NE(Console().find("Only files can be sent, not folders"), std::string::npos);
    EXPECT_EQ(ShownCards().size(), 1u);
}

TEST_F(WindowFiles, send_a_file_in_the_user_list_menu_offers_to_the_selected_users) {
    const std::string d = MakeFile("d.txt", 100);
    std::vector<QString> titles;
    P().Outside.ChooseFiles = [&](const QString& title) {
        titles.push_back(title);
        return QStringList{QString::fromStdString(d)};
    };
    auto& list = *Find<QListWidget>("UserList");
    for (int row = 0; row < list.count(); ++row) list.item(row)->setSelected(list.item(row)->text() == "bob");
    auto* send = P().UserListMenu->findChild<QAction*>("SendFileAction");
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send->text(), QStringLiteral("Send a file..."));
    send->trigger();
    EXPECT_EQ(titles, std::vector<QString>{QStringLiteral("Send files to bob")});
    ASSERT_TRUE(Until([&] { return heardByBob.size() == 1; }));
    ASSERT_EQ(ShownCards().size(), 1u);
    EXPECT_EQ(ShownCards()[0]->Name(), QStringLiteral("d.txt"));
}

// Names a peer sends never choose where Save as starts: the card shows
// the name as it would be saved, the sender's own only as its tip.
TEST_F(WindowFiles, save_as_starts_from_the_safe_name_in_the_download_folder) {
    std::vector<QString> asked;
    P().Outside.ChooseSavePath = [&](const QString& suggested) {
        asked.push_back(suggested);
        return QString();  // the dialog closed: nothing saved
    };
    const std::pair<const char*, const char*> cases[] = {
        {"keys.txt/../../.ssh/authorized_keys", "keys.txt_.._.._.ssh_authorized_keys"},
        {"../.ssh/authorized_keys", "_.ssh_authorized_keys"},
        {"/home/ann/.bashrc", "_home_ann_.bashrc"},
        {".config/autostart/x.desktop", "config_autostart_x.desktop"},
        {"..", "file"},
        {"report.pdf", "report.pdf"},
    };
    for (const auto& [sent, saved] : cases) {
        SCOPED_TRACE(sent);
        BobOffersNothing(QString::fromUtf8(sent));
        ShowNewestMessagePage();
        ASSERT_FALSE(ShownCards().empty());
        FileCard& card = *ShownCards().back();
        EXPECT_EQ(card.Name(), QString::fromUtf8(saved));
        if (QString::fromUtf8(sent) != QString::fromUtf8(saved))
            EXPECT_TRUE(card.NameTip().contains(QString::fromUtf8(sent).toHtmlEscaped())) << card.NameTip().toStdString();
        card.SaveAsButton()->click();
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back(), QDir(downloadFolder).filePath(QString::fromUtf8(saved)));
        EXPECT_EQ(card.Now(), FileCard::State::Offered);
    }
}

TEST_F(WindowFiles, save_as_never_writes_through_a_link_planted_at_the_chosen_name) {
    std::filesystem::create_directory(folder.File("outside"));
    const std::string planted = folder.File("down/chosen.bin"), target = folder.File("outside/authorized_keys");
    ASSERT_EQ(::symlink(target.c_str(), planted.c_str()), 0);
    P().Outside.ChooseSavePath = [&](const QString&) { return QString::fromStdString(planted); };
    BobOffers(MakeFile("keys.bin", 2000));
    ShowNewestMessagePage();
    FileCard& card = *ShownCards().back();
    card.SaveAsButton()->click();
    ASSERT_TRUE(Until([&] { return card.Now() == FileCard::State::Done; })) << card.DetailText().toStdString();
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_TRUE(std::filesystem::is_symlink(planted));
    // The file keeps the name Save would give it.
    EXPECT_EQ(card.SavedPath(), QString::fromStdString(folder.File("down/keys.bin")));
    EXPECT_EQ(folder.Read("down/keys.bin"), folder.Read("keys.bin"));
}

TEST_F(WindowFiles, a_withdrawn_offer_says_so_on_its_card) {
    const FileOffer offer = BobOffersNothing(QStringLiteral("draft.txt"));
    ShowNewestMessagePage();
    FileCard& card = *ShownCards().back();
    EXPECT_TRUE(card.SaveButton()->isVisible());
    bob->Engine().SendPrivate("ann", ToCp1251(WithdrawalMessageText(offer, QStringLiteral("withdrew the file draft.txt"))),
                              "192.0.2.1");
    lan.RunFor(100);
    Settle();
    EXPECT_EQ(card.Now(), FileCard::State::Ended);
    EXPECT_EQ(card.DetailText(), QStringLiteral("bob withdrew the offer"));
    EXPECT_FALSE(card.SaveButton()->isVisible());
    EXPECT_FALSE(card.SaveAsButton()->isVisible());
    EXPECT_FALSE(card.DeclineButton()->isVisible());
    // The withdrawal is no message line; the console tells it.
    EXPECT_EQ(PageText(MessageStore(), MessageStore().Pages.back().first).find("kelvo-file"), std::string::npos);
    EXPECT_NE(Console().find("The transfer of draft.txt with bob was cancelled"), std::string::npos);
}

// The window's resident memory in kB (what the flood costs is printed; a
// measurement, not a bound the test checks).
long ResidentKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// KELVO_OFFER_FLOOD=6000 measures a bigger flood.
TEST_F(WindowFiles, the_cards_of_a_thousand_offers_stay_bounded_and_the_rest_is_one_line) {
    const int asked = qEnvironmentVariableIntValue("KELVO_OFFER_FLOOD");
    const std::size_t flood = asked > 0 ? static_cast<std::size_t>(asked) : 1000;
    const long before = ResidentKb();
    for (std::size_t n = 0; n < flood; ++n) {
        FileOffer offer;
        offer.id = QStringLiteral("%1").arg(0xf000 + n, 16, 16, QLatin1Char('0'));
        offer.name = QStringLiteral("spam%1.bin").arg(n);
        offer.size = 1;
        offer.sha256 = QString(64, QLatin1Char('a'));
        offer.token = QString(32, QLatin1Char('b'));
        offer.port = 9;
        bob->Engine().SendPrivate("ann", ToCp1251(OfferMessageText(offer, QStringLiteral("offers"))), "192.0.2.1");
        if (n % 50 == 0) lan.RunFor(20);
    }
    lan.RunFor(500);
    Settle();
    P().Files->FlushFolded();
    ShowNewestMessagePage();
    Settle();
    std::cout << flood << " offers: resident " << before << " kB before, " << ResidentKb() << " kB after\n";
    EXPECT_EQ(P().Strip->Cards().size(), FileOffers::kMaxPerAddress);
    EXPECT_LE(Messages().count(), 3);
    const std::string console = Console();
    EXPECT_NE(console.find("bob offered " + CountText(flood - FileOffers::kMaxPerAddress, P().Catalogue) + " more files"),
              std::string::npos)
        << console.substr(console.size() > 600 ? console.size() - 600 : 0);
}

TEST_F(WindowFiles, a_transfer_without_bytes_for_a_while_waits_for_the_peer_without_speed) {
    FileCard card(FileCard::Side::Incoming, QStringLiteral("00000000000000aa"), QStringLiteral("big.iso"), 10'000'000,
                  QStringLiteral("bob"), P().Catalogue);
    card.ShowProgress(2'000'000, 10'000'000, 4'000'000.0);
    EXPECT_EQ(card.DetailText(), QStringLiteral("1.9 MB of 9.5 MB \u00b7 3.8 MB/s \u00b7 2 s left"));
    // No new byte: the card's own timer says so after a while.
    ASSERT_TRUE(Until([&] { return card.Stalled(); }));
    EXPECT_EQ(card.DetailText(), QStringLiteral("1.9 MB of 9.5 MB \u00b7 waiting for bob..."));
    // Progress without a new byte (the engine's old speed) changes nothing.
    card.ShowProgress(2'000'000, 10'000'000, 4'000'000.0);
    EXPECT_TRUE(card.Stalled());
    EXPECT_EQ(card.DetailText(), QStringLiteral("1.9 MB of 9.5 MB \u00b7 waiting for bob..."));
    card.ShowProgress(3'000'000, 10'000'000, 1'000'000.0);
    EXPECT_FALSE(card.Stalled());
    EXPECT_EQ(card.DetailText(), QStringLiteral("2.9 MB of 9.5 MB \u00b7 977 KB/s \u00b7 7 s left"));
}

// Three offers nobody answers and the find bar over all conversations:
// the window stays within the screen, and the chat view keeps 8 lines.
TEST_F(WindowFiles, cards_and_the_find_bar_never_push_the_window_past_the_screen) {
    QScreen& screen = *window->screen();
    window->resize(window->width(), screen.availableGeometry().height() - 30);
    Settle();
    for (const char* name : {"one.bin", "two.bin", "three.bin"}) BobOffersNothing(QString::fromUtf8(name));
    ShowNewestMessagePage();
    ASSERT_EQ(ShownCards().size(), 3u);
    P().Find->Open();
    Find<QComboBox>("FindScope")->setCurrentIndex(1);
    for (int round = 0; round < 5; ++round) Settle();
    auto& view = *Find<QTextEdit>("ChatView");
    const int lines = view.height() / QFontMetrics(view.document()->defaultFont()).lineSpacing();
    std::cout << "screen " << screen.availableGeometry().width() << "x" << screen.availableGeometry().height()
              << ", window " << window->height() << ", chat view " << view.height() << " (" << lines << " lines), strip "
              << P().Strip->height() << "\n";
    EXPECT_LE(window->frameGeometry().height(), screen.availableGeometry().height());
    EXPECT_GE(lines, 8);
    EXPECT_TRUE(P().Strip->isVisible());
    EXPECT_GT(P().Strip->height(), 0);
}

} // namespace
} // namespace kelvo
