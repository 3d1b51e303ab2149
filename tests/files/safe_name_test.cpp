/*
 * Checks how a name sent by a peer becomes a file in the receiver's folder. SafeFileName turns it
 * into one harmless-looking path component of bounded length, NumberedFileName and FreeFilePath
 * find a name that is not in use, and MoveWithoutReplacing puts the finished file there without
 * touching what already exists. The last test covers where downloads go by default. The file
 * system tests work in temporary folders, and the last one redirects HOME for the whole process
 * while it runs.
 */
#include "files/SafeFileName.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

#include "files/FileTransfers.h"

#include <gtest/gtest.h>

#include "platform/temp_folder.h"

namespace kelvo {
namespace {

TEST(SafeFileNameTest, a_sender_name_becomes_one_plain_name_in_the_folder) {
    // Leading dots and blanks go, and slashes, backslashes and control characters become
    // underscores: "../../etc/passwd" loses its first two dots, and its slashes turn it into
    // "_.._etc_passwd". Invisible and direction-changing characters are dropped without a
    // replacement. Where nothing is left, the name is "file".
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("report.pdf"), QStringLiteral("report.pdf")},
        {QStringLiteral("отчёт за май.docx"), QStringLiteral("отчёт за май.docx")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("_.._etc_passwd")},
        {QStringLiteral("/etc/passwd"), QStringLiteral("_etc_passwd")},
        {QStringLiteral("..\\windows\\win.ini"), QStringLiteral("_windows_win.ini")},
        {QStringLiteral(".bashrc"), QStringLiteral("bashrc")},
        {QStringLiteral(" . .hidden "), QStringLiteral("hidden")},
        {QStringLiteral("."), QStringLiteral("file")},
        {QStringLiteral(".."), QStringLiteral("file")},
        {QStringLiteral("..."), QStringLiteral("file")},
        {QString(), QStringLiteral("file")},
        {QStringLiteral("   "), QStringLiteral("file")},
        {QStringLiteral("tab\there\nnow\x7f.txt"), QStringLiteral("tab_here_now_.txt")},
        {QStringLiteral("invoice\u202Efdp.exe"), QStringLiteral("invoicefdp.exe")},  // no reversed display
        {QStringLiteral("zero\u200Bwidth.txt"), QStringLiteral("zerowidth.txt")},
        {QStringLiteral("smile 😀.png"), QStringLiteral("smile 😀.png")},
        {QStringLiteral("a:b*c?.txt"), QStringLiteral("a:b*c?.txt")},  // allowed on Linux
    };
    for (const auto& [sent, saved] : cases) EXPECT_EQ(SafeFileName(sent), saved) << sent.toStdString();
}

TEST(SafeFileNameTest, long_names_are_bounded_and_keep_their_extension) {
    // In UTF-8 these take 304, 304 and 307 bytes, all above the 255 that Linux file systems
    // commonly allow, though the last two have far fewer characters than that.
    const QString names[] = {QString(300, QLatin1Char('a')) + QStringLiteral(".txt"),
                             QString(150, QChar(0x0436)) + QStringLiteral(".doc"),       // 2 bytes each
                             QString(100, QChar(0x4E2D)) + QStringLiteral(".tar.gz")};   // 3 bytes each
    for (const QString& name : names) {
        const QString safe = SafeFileName(name);
        EXPECT_LE(safe.toUtf8().size(), kMaxSafeNameBytes);
        // Guards against cutting too much. Shortening has to respect whole characters of up to 3
        // bytes here, so a few bytes below the limit are acceptable.
        EXPECT_GT(safe.toUtf8().size(), kMaxSafeNameBytes - 8);
        EXPECT_EQ(safe.right(3), name.right(3));
        EXPECT_TRUE(name.startsWith(safe.left(10)));
    }
}

TEST(SafeFileNameTest, numbered_names_never_take_an_existing_file) {
    // The number goes before the last extension only, so "archive.tar.gz" becomes "archive.tar
    // (2).gz". A last part with a blank in it does not count as an extension, and 0 leaves the
    // name alone.
    const std::pair<std::pair<const char*, int>, const char*> cases[] = {
        {{"report.pdf", 0}, "report.pdf"},
        {{"report.pdf", 1}, "report (1).pdf"},
        {{"archive.tar.gz", 2}, "archive.tar (2).gz"},
        {{"README", 3}, "README (3)"},
        {{"my file.with blank", 1}, "my file.with blank (1)"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(NumberedFileName(QString::fromUtf8(in.first), in.second).toStdString(), out);

    TempFolder folder;
    const QString dir = QString::fromStdString(folder.Path());
    EXPECT_EQ(FreeFilePath(dir, QStringLiteral("a.txt")), dir + QStringLiteral("/a.txt"));
    folder.Write("a.txt", "x");
    folder.Write("a (1).txt", "x");
    // An existence check that follows links would report this name as free, so the search must
    // look at the link itself. With a.txt, (1) and (2) taken, 3 is the first free number.
    ASSERT_EQ(::symlink("/nonexistent", folder.File("a (2).txt").c_str()), 0);  // a dangling link is taken too
    EXPECT_EQ(FreeFilePath(dir, QStringLiteral("a.txt")), dir + QStringLiteral("/a (3).txt"));
}

// The desktop's answer when it has one, else ~/Downloads, made when missing.
TEST(MoveWithoutReplacingTest, never_writes_through_a_link_or_over_a_file_at_the_target) {
    TempFolder folder;
    const QString root = QString::fromStdString(folder.Path());
    auto path = [&](const char* name) { return root + QLatin1Char('/') + QLatin1String(name); };
    // The folder that the planted link points into has to exist; otherwise a write through the
    // link would fail for that reason and prove nothing.
    folder.Write("elsewhere/.keep", "");
    folder.Write("mine.txt", "mine");
    // A dangling link another user planted at the chosen name, pointing
    // at a file that does not exist yet, and a link to an existing file.
    ASSERT_EQ(::symlink(path("elsewhere/authorized_keys").toUtf8().constData(), path("planted").toUtf8().constData()), 0);
    ASSERT_EQ(::symlink(path("mine.txt").toUtf8().constData(), path("to-mine").toUtf8().constData()), 0);
    for (const char* taken : {"planted", "to-mine", "mine.txt"}) {
        // Written again in each round, so every target is tried with the same source; a refused
        // move must leave it intact.
        folder.Write("arrived.bin", "peer's bytes");
        EXPECT_FALSE(MoveWithoutReplacing(path("arrived.bin"), path(taken))) << taken;
        EXPECT_EQ(folder.Read("arrived.bin"), "peer's bytes") << taken;
    }
    EXPECT_FALSE(QFileInfo::exists(path("elsewhere/authorized_keys")));
    EXPECT_EQ(folder.Read("mine.txt"), "mine");
    // A plain rename would have replaced the link itself, so the link must still be there as well
    // as its target untouched.
    EXPECT_TRUE(QFileInfo(path("planted")).isSymLink());
    // A free name takes the file, which leaves its old name.
    EXPECT_TRUE(MoveWithoutReplacing(path("arrived.bin"), path("chosen.bin")));
    // The file moved here is the arrived.bin that the last refused round left in place.
    EXPECT_EQ(folder.Read("chosen.bin"), "peer's bytes");
    EXPECT_FALSE(QFileInfo::exists(path("arrived.bin")));
}

TEST(DownloadFolderTest, is_the_desktops_download_folder_else_downloads_in_home) {
    TempFolder home;
    // The environment belongs to the whole process, so both values are kept and put back at the
    // end for the tests that follow.
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QByteArray::fromStdString(home.Path()));
    // With this variable set, the user's real configuration could decide the folder instead of the
    // .config below the temporary home.
    qunsetenv("XDG_CONFIG_HOME");
    const QString homePath = QString::fromStdString(home.Path());
    EXPECT_EQ(FileTransfers::DownloadFolder(), homePath + QStringLiteral("/Downloads"));
    EXPECT_TRUE(QDir(homePath + QStringLiteral("/Downloads")).exists());
    if (!QStandardPaths::findExecutable(QStringLiteral("xdg-user-dir")).isEmpty()) {
        QDir(homePath).mkpath(QStringLiteral(".config"));
        // $HOME stays literal in the file and is resolved on reading, here to the temporary home.
        home.Write(".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\n");
        EXPECT_EQ(FileTransfers::DownloadFolder(), homePath + QStringLiteral("/Incoming"));
        EXPECT_TRUE(QDir(homePath + QStringLiteral("/Incoming")).exists());
    }
    qputenv("HOME", oldHome);
    // An empty saved value leaves the variable unset, as it was removed above.
    if (!oldConfig.isEmpty()) qputenv("XDG_CONFIG_HOME", oldConfig);
}

} // namespace
} // namespace kelvo
