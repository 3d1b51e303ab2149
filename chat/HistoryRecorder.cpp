#include "chat/HistoryRecorder.h"

#include <QDateTime>
#include <QTimeZone>

#include <filesystem>
#include <system_error>

#include "chat/MessageCatalogue.h"
#include "net/Datagram.h"
#include "platform/cp1251.h"

namespace kelvo {
namespace {

constexpr const char* kRed = "#^FF0000";

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "20260102-153000" of a local wall-clock time.
std::string FileTime(int64_t localMillis) {
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(localMillis, QTimeZone::utc());
    return at.toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
}

} // namespace

std::string PlainTextOfMarkup(std::string_view markup) {
    std::string plain;
    plain.reserve(markup.size());
    for (size_t i = 0; i < markup.size();) {
        if (markup.compare(i, 2, "#^") == 0 && i + 8 <= markup.size()) {
            bool colour = true;
            for (size_t j = i + 2; j < i + 8; ++j) colour = colour && IsHex(markup[j]);
            if (colour) {
                i += 8;
                continue;
            }
        }
        if (markup.compare(i, 2, ":#") == 0 || markup.compare(i, 3, "^#K") == 0) {
            i += markup[i] == ':' ? 2 : 3;
            continue;
        }
        const char c = markup[i++];
        if (c == '\r' || c == '\n') {
            if (!plain.empty() && plain.back() != ' ') plain += ' ';
            continue;
        }
        plain += c;
    }
    while (!plain.empty() && plain.back() == ' ') plain.pop_back();
    return Cp1251ToUtf8(plain);
}

HistoryRecorder::HistoryRecorder(const MessageCatalogue& catalogue) : catalogue_(catalogue) {
    pass_.setSingleShot(true);
    pass_.setInterval(0);
    QObject::connect(&pass_, &QTimer::timeout, [this] { FlushNow(); });
}

HistoryRecorder::~HistoryRecorder() {
    // The store commits its queue as it closes, while the object its
    // writer posts faults to is still there; a fault then has nowhere to go.
    pass_.stop();
    store_.reset();
}

void HistoryRecorder::Say(const std::string& key, const std::string& detail) {
    if (ConsoleLine) ConsoleLine(kRed + catalogue_.Format(key, {detail}));
}

void HistoryRecorder::Start(const std::string& path, const HistorySettings& settings) {
    path_ = path;
    settings_ = settings;
    if (!settings_.Keep || path_.empty()) return;
    if (!Open()) return;
    auto pruned = store_->PruneOlderThan(settings_.KeepDays, Now ? Now() : 0);
    if (!pruned.Ok()) Stop(pruned.status);
}

bool HistoryRecorder::Open() {
    auto opened = HistoryStore::Open(path_);
    if (opened.status.fault == HistoryFault::NotADatabase) {
        // Kept for whoever wants to look into it; a fresh file takes its place.
        const std::string aside = path_ + ".broken-" + FileTime(Now ? Now() : 0);
        std::error_code ec;
        std::filesystem::rename(path_, aside, ec);
        for (const char* part : {"-wal", "-shm"}) std::filesystem::rename(path_ + part, aside + part, ec);
        Say("HistoryBroken", aside);
        opened = HistoryStore::Open(path_);
    }
    if (!opened.Ok()) {
        Stop(opened.status);
        return false;
    }
    store_ = std::move(opened.value);
    store_->WriteFailed = [this, opened = ++opened_](const HistoryStatus& status) {
        QMetaObject::invokeMethod(
            &receiver_,
            [this, opened, status] {
                if (store_ && opened == opened_) Stop(status);
            },
            Qt::QueuedConnection);
    };
    return true;
}

void HistoryRecorder::Stop(const HistoryStatus& status) {
    store_.reset();
    pass_.stop();
    awaiting_.clear();
    awaitingAll_ = 0;
    // One line for the run: the chat goes on without its history.
    if (stoppedOnce_) return;
    stoppedOnce_ = true;
    Say("HistoryStopped", status.detail.empty() ? path_ : status.detail);
}

void HistoryRecorder::SetKeep(bool keep) {
    settings_.Keep = keep;
    if (keep && !store_ && !path_.empty()) {
        stoppedOnce_ = false;
        Open();
    } else if (!keep && store_) {
        FlushNow();
        store_.reset();
        awaiting_.clear();
        awaitingAll_ = 0;
    }
}

int64_t HistoryRecorder::Record(HistoryKind kind, const HistoryPlace& place, const std::string& senderNick,
                                const std::string& senderAddress, const std::string& markup) {
    if (!store_) return 0;
    HistoryLine line;
    line.time = Now ? Now() : 0;
    line.kind = kind;
    line.place = place;
    line.senderNick = senderNick;
    line.senderAddress = senderAddress;
    line.markup = markup;
    line.plainText = PlainTextOfMarkup(markup);
    if (kind == HistoryKind::PrivateOut || kind == HistoryKind::ToAllOut) line.delivery = Delivery::Sent;
    const int64_t id = store_->Append(std::move(line));
    if (!pass_.isActive()) pass_.start();
    return id;
}

void HistoryRecorder::RecordSent(HistoryKind kind, const HistoryPlace& place, const std::string& ownNick,
                                 const std::string& markup) {
    const int64_t id = Record(kind, place, ownNick, {}, markup);
    if (id == 0) return;
    if (kind == HistoryKind::ToAllOut) awaitingAll_ = id;
    else awaiting_[place.address].push_back(id);
}

void HistoryRecorder::Confirmed(const std::string& address, std::uint16_t code) {
    if (!store_) return;
    int64_t id = 0;
    if (code == cmdPrivate) {
        auto found = awaiting_.find(address);
        if (found == awaiting_.end() || found->second.empty()) return;
        id = found->second.front();
        found->second.pop_front();
        if (found->second.empty()) awaiting_.erase(found);
    } else if (code == cmdMulti) {
        id = awaitingAll_;
    }
    if (id == 0) return;
    store_->SetDelivery(id, Delivery::Delivered);
    if (!pass_.isActive()) pass_.start();
}

void HistoryRecorder::FlushNow() {
    pass_.stop();
    if (store_) store_->Submit();
}

std::vector<StoredLine> HistoryRecorder::LastLines(const HistoryPlace& place, int count) {
    if (!store_ || count <= 0) return {};
    auto lines = store_->LastLines(place, count);
    return lines.Ok() ? std::move(lines.value) : std::vector<StoredLine>{};
}

std::vector<StoredLine> HistoryRecorder::LinesAround(int64_t id, int before, int after) {
    if (!store_) return {};
    auto lines = store_->LinesAround(id, before, after);
    return lines.Ok() ? std::move(lines.value) : std::vector<StoredLine>{};
}

std::vector<SearchHit> HistoryRecorder::Search(const std::string& utf8Text, int limit) {
    if (!store_) return {};
    auto hits = store_->Search(utf8Text, limit);
    return hits.Ok() ? std::move(hits.value) : std::vector<SearchHit>{};
}

bool HistoryRecorder::Clear() {
    if (!store_) return false;
    awaiting_.clear();
    awaitingAll_ = 0;
    const HistoryStatus status = store_->Clear();
    if (!status.Ok()) Stop(status);
    return status.Ok();
}

} // namespace kelvo
