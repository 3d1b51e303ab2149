#include "ui/SessionNotices.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include "platform/cp1251_qt.h"

namespace kelvo {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");
// The service keeps a notice until it expires or is dismissed; these are
// forgotten oldest first should a service never say it closed them.
constexpr std::size_t kMostKept = 64;

// The "image-data" hint: width, height, row stride, alpha, bits per sample,
// channels, RGBA bytes.
QVariant ImageData(const QImage& picture) {
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    QDBusArgument data;
    data.beginStructure();
    data << rgba.width() << rgba.height() << static_cast<int>(rgba.bytesPerLine()) << true << 8 << 4
         << QByteArray(reinterpret_cast<const char*>(rgba.constBits()), rgba.sizeInBytes());
    data.endStructure();
    return QVariant::fromValue(data);
}

} // namespace

QString NoticeBodyMarkup(const DesktopNotice& notice) {
    return FromCp1251(notice.Body).toHtmlEscaped();
}

SessionNotices::SessionNotices(QDBusConnection bus, QImage icon, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), icon_(std::move(icon)) {
    if (!bus_.isConnected()) return;
    bus_.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(ActionInvoked(uint, QString)));
    bus_.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(NotificationClosed(uint, uint)));
}

void SessionNotices::Show(const DesktopNotice& notice) {
    if (!bus_.isConnected()) return;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(kDesktopEntry));
    if (!icon_.isNull()) hints.insert(QStringLiteral("image-data"), ImageData(icon_));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The default action has no button of its own: a click on the notice
    // is it.
    call << QStringLiteral("Kelvo") << 0u << QString::fromLatin1(kDesktopEntry) << FromCp1251(notice.Title)
         << NoticeBodyMarkup(notice) << QStringList{kDefaultAction, QStringLiteral("Kelvo")}
         << hints << -1;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, notice](QDBusPendingCallWatcher* answered) {
        answered->deleteLater();
        const QDBusPendingReply<uint> reply = *answered;
        if (reply.isError()) return;  // no service: simply no notice
        if (shown_.size() >= kMostKept) shown_.erase(shown_.begin());
        shown_[reply.value()] = notice;
    });
}

void SessionNotices::ActionInvoked(uint id, const QString& action) {
    const auto found = shown_.find(id);
    if (found == shown_.end() || action != kDefaultAction) return;
    const DesktopNotice notice = found->second;
    shown_.erase(found);
    if (Clicked) Clicked(notice);
}

void SessionNotices::NotificationClosed(uint id, uint) { shown_.erase(id); }

} // namespace kelvo
