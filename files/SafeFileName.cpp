#include "files/SafeFileName.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvo {

namespace {

bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0); }

bool IsInvisibleFormat(char32_t cp) {
    const QChar::Category category = QChar::category(cp);
    return category == QChar::Other_Format || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph || category == QChar::Other_Surrogate || cp == 0xFFFC || cp == 0xFFFD;
}

// Where the extension begins (at its dot), or the length when there is
// none worth keeping: a dot not at the start, followed by up to 16
// characters without blanks.
qsizetype ExtensionStart(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || name.size() - dot > 17 || name.indexOf(QLatin1Char(' '), dot) >= 0) return name.size();
    return dot;
}

} // namespace

QString SafeFileName(const QString& senderName) {
    QString out;
    const QList<uint> cps = senderName.toUcs4();
    for (uint cp : cps) {
        if (cp == '/' || cp == '\\' || IsControl(cp)) out += QLatin1Char('_');
        else if (IsInvisibleFormat(cp)) continue;
        else out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&cp), 1);
    }
    // Blanks at the ends, and the dots that would hide the file or name a
    // folder, go; so do blanks the dots leave in front.
    for (;;) {
        const QString before = out;
        out = out.trimmed();
        while (out.startsWith(QLatin1Char('.'))) out.remove(0, 1);
        if (out == before) break;
    }
    if (out.isEmpty()) return QStringLiteral("file");
    if (out.toUtf8().size() > kMaxSafeNameBytes) {
        const qsizetype extStart = ExtensionStart(out);
        const QString ext = out.mid(extStart);
        QList<uint> stem = out.left(extStart).toUcs4();
        const qsizetype budget = kMaxSafeNameBytes - ext.toUtf8().size();
        QString cut;
        while (!stem.isEmpty()) {
            cut = QString::fromUcs4(reinterpret_cast<const char32_t*>(stem.data()), stem.size());
            if (cut.toUtf8().size() <= budget) break;
            // Cut in bigger steps while far over the budget.
            const qsizetype over = cut.toUtf8().size() - budget;
            stem.resize(stem.size() - std::max<qsizetype>(1, std::min<qsizetype>(over / 4, stem.size())));
            cut.clear();
        }
        out = cut.trimmed() + ext;
        if (cut.trimmed().isEmpty()) out = QStringLiteral("file") + ext;
    }
    return out;
}

QString NumberedFileName(const QString& name, int n) {
    if (n == 0) return name;
    const qsizetype extStart = ExtensionStart(name);
    return name.left(extStart) + QStringLiteral(" (%1)").arg(n) + name.mid(extStart);
}

QString FreeFilePath(const QString& folder, const QString& name) {
    for (int n = 0; n < 10000; ++n) {
        const QString path = QDir(folder).filePath(NumberedFileName(name, n));
        struct stat st;
        // lstat: a dangling link counts as taken too.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return path;
    }
    return {};
}

bool MoveWithoutReplacing(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: a second name made with
    // link(), which never follows or replaces what is at the target, then
    // the first one removed.
    if (::link(source.constData(), target.constData()) != 0) return false;
    ::unlink(source.constData());
    return true;
}

} // namespace kelvo
