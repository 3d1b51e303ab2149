/*
 * Records shown lines in a history store and reads them back, with free functions that prepare
 * texts for storing, restoring and searching. An open store_ is the switch for everything: without
 * it, recording and reading quietly give 0 or nothing. Record and DeliveryChanged queue work and
 * arm the pass_ timer, whose FlushNow submits it. The store's write faults are posted to receiver_
 * and arrive as Paused and Resumed, which swap the pass for the retry_ timer and back. Outgoing
 * messages are also remembered by key in outgoing_, so later delivery changes find their stored
 * lines. Set the callbacks before calling Start.
 */
#include "chat/HistoryRecorder.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "chat/MessageCatalogue.h"
#include "platform/cp1251.h"
#include "platform/cp1251_qt.h"

namespace kelvo {
namespace {

constexpr const char* kRed = "#^FF0000";

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "20260102-153000" of a local wall-clock time.
std::string FileTime(int64_t localMillis) {
    // The value already holds local time, so reading it as UTC keeps its clock fields from being
    // shifted a second time.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(localMillis, QTimeZone::utc());
    return at.toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
}

} // namespace

QLocale LanguageLocale(const MessageCatalogue& catalogue) {
    const std::string name = catalogue.Text("LanguageName");
    if (name == "English") return QLocale(QLocale::English, QLocale::UnitedKingdom);
    // The name is compared as Windows-1251 bytes, the form catalogue texts have, so this literal
    // must not be turned into UTF-8.
    if (name == "\xD0\xF3\xF1\xF1\xEA\xE8\xE9") return QLocale(QLocale::Russian, QLocale::Russia); // "Русский"
    return QLocale::system();
}

namespace {

constexpr int64_t kMillisPerDay = 86'400'000;

int64_t DayOf(int64_t localMillis) {
    // Rounds down for times before 1970 too: -1 gives day -1, where plain division would give 0
    // and merge it with the following day.
    return localMillis >= 0 ? localMillis / kMillisPerDay : (localMillis - kMillisPerDay + 1) / kMillisPerDay;
}

} // namespace

std::string DayHeading(int64_t localMillis, int64_t nowLocalMillis, const QLocale& locale) {
    const QDate day = QDateTime::fromMSecsSinceEpoch(localMillis, QTimeZone::utc()).date();
    const QDate today = QDateTime::fromMSecsSinceEpoch(nowLocalMillis, QTimeZone::utc()).date();
    const QString format = day.year() == today.year() ? QStringLiteral("dddd, d MMMM") : QStringLiteral("dddd, d MMMM yyyy");
    QString text = locale.toString(day, format);
    // Some locales, Russian among them, write day names in small letters; here the name begins a
    // heading.
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return ToCp1251(text);
}

std::vector<std::string> RestoredLines(const std::vector<StoredLine>& lines, int64_t nowLocalMillis,
                                       const QLocale& locale, std::vector<int>* from) {
    std::vector<std::string> shown;
    shown.reserve(lines.size() + 2);
    if (from) from->clear();
    // Starting from today means that a page holding only today's lines gets no heading. Two lines
    // of yesterday and one of today give a heading, both lines, a heading and the last line, with
    // from as -1, 0, 1, -1, 2.
    int64_t day = DayOf(nowLocalMillis);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const StoredLine& stored = lines[i];
        if (DayOf(stored.line.time) != day) {
            day = DayOf(stored.line.time);
            shown.push_back("#^999999----- " + DayHeading(stored.line.time, nowLocalMillis, locale) + " -----");
            if (from) from->push_back(-1);
        }
        shown.push_back(stored.line.markup);
        if (from) from->push_back(static_cast<int>(i));
    }
    return shown;
}

HistoryLimits LimitsOf(const HistorySettings& settings) {
    HistoryLimits limits;
    // A negative setting counts as 0, and the 64-bit start keeps the product from overflowing an
    // int.
    limits.MaxFileBytes = int64_t{std::max(0, settings.MaxMegabytes)} * 1024 * 1024;
    return limits;
}

std::string PlainTextOfMarkup(std::string_view markup) { return Cp1251ToUtf8(PlainCp1251OfMarkup(markup)); }

std::string PlainCp1251OfMarkup(std::string_view markup) {
    std::string plain;
    plain.reserve(markup.size());
    for (size_t i = 0; i < markup.size();) {
        // A colour marker is "#^" and six hex digits, 8 bytes in all. One that is cut short or
        // holds another character stays as ordinary text, so what a user typed is not lost.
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
            // A run of line ends gives a single blank, so "\r\n" does not count twice, and line
            // ends at the very start give none.
            if (!plain.empty() && plain.back() != ' ') plain += ' ';
            continue;
        }
        plain += c;
    }
    while (!plain.empty() && plain.back() == ' ') plain.pop_back();
    return plain;
}

HistoryRecorder::HistoryRecorder(const MessageCatalogue& catalogue) : catalogue_(catalogue) {
    pass_.setSingleShot(true);
    // An interval of 0 fires once control is back in the event loop, so all lines recorded before
    // that share one submit.
    pass_.setInterval(0);
    QObject::connect(&pass_, &QTimer::timeout, [this] { FlushNow(); });
    retry_.setSingleShot(true);
    QObject::connect(&retry_, &QTimer::timeout, [this] {
        if (store_) store_->Retry();
    });
}

HistoryRecorder::~HistoryRecorder() {
    // The store commits its queue as it closes, while the object its
    // writer posts faults to is still there; a fault then has nowhere to go.
    pass_.stop();
    retry_.stop();
    store_.reset();
}

// The detail is the system's or SQLite's words, in UTF-8; the line is the
// console's Windows-1251.
void HistoryRecorder::Say(const std::string& key, const std::string& detail) {
    if (ConsoleLine) ConsoleLine(kRed + catalogue_.Format(key, {Utf8ToCp1251(detail)}));
}

void HistoryRecorder::Start(const std::string& path, const HistorySettings& settings) {
    // Stored before the early returns, so that SetKeep(true) can later open the same path even if
    // history was off at the start.
    path_ = path;
    settings_ = settings;
    if (!settings_.Keep || path_.empty()) return;
    if (!Open()) return;
    auto pruned = store_->PruneOlderThan(settings_.KeepDays, Now ? Now() : 0);
    // A store that cannot prune is given up like one that cannot be opened.
    if (!pruned.Ok()) Stop(pruned.status);
}

bool HistoryRecorder::Open() {
    HistoryLimits limits = LimitsOf(settings_);
    limits.FreeBytes = FreeBytes;
    auto opened = HistoryStore::Open(path_, limits);
    if (opened.status.fault == HistoryFault::NotADatabase) {
        // Kept for whoever wants to look into it; a fresh file takes its place.
        const std::string aside = path_ + ".broken-" + FileTime(Now ? Now() : 0);
        std::error_code ec;
        // The error code keeps a failed rename from throwing; whether the path is usable now is
        // decided by the second Open below.
        std::filesystem::rename(path_, aside, ec);
        // SQLite's write-ahead log and shared-memory file belong to the old database and must not
        // be found beside the fresh one. Often they do not exist, and that error is ignored.
        for (const char* part : {"-wal", "-shm"}) std::filesystem::rename(path_ + part, aside + part, ec);
        Say("HistoryBroken", aside);
        opened = HistoryStore::Open(path_, limits);
    }
    if (!opened.Ok()) {
        Stop(opened.status);
        return false;
    }
    store_ = std::move(opened.value);
    paused_ = false;
    // Raises the number of the current store and captures it; WriteResumed below takes the same
    // number, so this assignment must stay first. If store 1 posts a fault and SetKeep closes it
    // and opens store 2 before delivery, 1 no longer matches opened_ and the fault is dropped. The
    // store_ test covers a store closed with none opened since.
    store_->WriteFailed = [this, opened = ++opened_](const HistoryStatus& status) {
        // Queued, so that nothing of the recorder is touched on the writer's thread; timers and
        // members belong to the window's thread.
        QMetaObject::invokeMethod(
            &receiver_,
            [this, opened, status] {
                if (store_ && opened == opened_) Paused(status);
            },
            Qt::QueuedConnection);
    };
    store_->WriteResumed = [this, opened = opened_] {
        QMetaObject::invokeMethod(
            &receiver_,
            [this, opened] {
                if (store_ && opened == opened_) Resumed();
            },
            Qt::QueuedConnection);
    };
    return true;
}

// The lines wait in the store's memory; one console line for the pause,
// and each failed try waits twice as long before the next.
void HistoryRecorder::Paused(const HistoryStatus& status) {
    if (!paused_) {
        paused_ = true;
        // At least 1, since doubling 0 would never grow. With the default the waits are 1, 2, 4
        // seconds and so on to 256, then stay at 300.
        retryMs_ = std::max(1, FirstRetryMs);
        // The store's count is a running total, so the loss of this pause is the difference: 5 now
        // and 8 on resuming means 3 lines lost.
        droppedBefore_ = store_->DroppedCount();
        if (ConsoleLine)
            ConsoleLine(kRed + catalogue_.Format("HistoryPaused", {Utf8ToCp1251(status.detail.empty() ? path_
                                                                                                        : status.detail)}));
    } else {
        retryMs_ = std::min(retryMs_ * 2, kLongestRetryMs);
    }
    // No submits by the pass while paused; the retry timer sets the pace.
    pass_.stop();
    retry_.start(retryMs_);
}

void HistoryRecorder::Resumed() {
    if (!paused_) return;
    paused_ = false;
    retry_.stop();
    const uint64_t lost = store_->DroppedCount() - droppedBefore_;
    if (ConsoleLine) {
        ConsoleLine("#^666666" + (lost == 0 ? catalogue_.Text("HistoryResumed")
                                            : catalogue_.Format("HistoryResumedLost", {static_cast<int64_t>(lost)})));
    }
    // What waited while the writer was failing goes now.
    FlushNow();
}

void HistoryRecorder::Stop(const HistoryStatus& status) {
    // The status is still read after the store is gone, so it must not refer to anything the store
    // owns; the callers pass local objects. The path and settings stay, which lets SetKeep(true)
    // try again.
    store_.reset();
    paused_ = false;
    pass_.stop();
    retry_.stop();
    outgoing_.clear();
    settled_.clear();
    // One line for the run: the chat goes on without its history.
    if (stoppedOnce_) return;
    stoppedOnce_ = true;
    Say("HistoryStopped", status.detail.empty() ? path_ : status.detail);
}

void HistoryRecorder::SetKeep(bool keep) {
    settings_.Keep = keep;
    if (keep && !store_ && !path_.empty()) {
        // Turning history on again is a new attempt, so a failure may be reported once more.
        stoppedOnce_ = false;
        Open();
    } else if (!keep && store_) {
        FlushNow();
        store_.reset();
        paused_ = false;
        retry_.stop();
        // These entries hold line ids handed out by the store just closed, and nothing may be sent
        // to them any more.
        outgoing_.clear();
        settled_.clear();
    }
}

int64_t HistoryRecorder::Record(HistoryKind kind, const HistoryPlace& place, const std::string& senderNick,
                                const std::string& senderAddress, const std::string& markup) {
    if (!store_) return 0;
    HistoryLine line;
    // The time is taken here, not at the commit, so lines that wait out a pause keep the moment
    // they were shown.
    line.time = Now ? Now() : 0;
    line.kind = kind;
    line.place = place;
    line.senderNick = senderNick;
    line.senderAddress = senderAddress;
    line.markup = markup;
    line.plainText = PlainTextOfMarkup(markup);
    // Both outgoing kinds begin as Sent; RecordSent then refines this when the line has a key.
    if (kind == HistoryKind::PrivateOut || kind == HistoryKind::ToAllOut) line.delivery = Delivery::Sent;
    const int64_t id = store_->Append(std::move(line));
    // Only the first line of a pass starts the timer; restarting it for each line would gain
    // nothing. During a pause Resumed does the submitting.
    if (!pass_.isActive() && !paused_) pass_.start();
    return id;
}

Delivery StoredDelivery(const DeliveryState& state) {
    if (state.Waiting() > 0) return Delivery::Sent;
    const int total = static_cast<int>(state.Recipients.size());
    // Anything short of complete counts as failed once nobody is waited for: 2 of 3 is
    // NotDelivered, and so is an empty list of recipients. The stored counts keep the difference.
    return total > 0 && state.Delivered() == total ? Delivery::Delivered : Delivery::NotDelivered;
}

std::optional<DeliveryMark> MarkOfStored(const HistoryLine& line, const MessageCatalogue& catalogue) {
    if (line.delivery == Delivery::None) return std::nullopt;
    const bool counted = line.recipients > 1;
    const std::string count =
        catalogue.Format("DeliveryCount", {static_cast<int64_t>(line.delivered), static_cast<int64_t>(line.recipients)});
    if (line.delivery == Delivery::Delivered)
        return DeliveryMark{DeliveryMarkKind::Delivered, counted ? count : catalogue.Text("DeliveryDone")};
    // Tested before the Sent case, so a line left sending with 2 of 5 confirmed shows as partly
    // delivered and not as unanswered. A single recipient never gets here with a sensible count,
    // since one confirmation already means Delivered.
    if (line.delivered > 0) return DeliveryMark{DeliveryMarkKind::Partly, count};
    if (line.delivery == Delivery::Sent) return DeliveryMark{DeliveryMarkKind::NotDelivered, catalogue.Text("DeliveryNoAnswer")};
    return DeliveryMark{DeliveryMarkKind::NotDelivered, counted ? count : catalogue.Text("DeliveryNotDone")};
}

int64_t HistoryRecorder::RecordSent(HistoryKind kind, const HistoryPlace& place, const std::string& ownNick,
                                    const std::string& markup, OutgoingKey key, const DeliveryState& state) {
    const int64_t id = Record(kind, place, ownNick, {}, markup);
    // Without a key no change can ever arrive, so the line keeps the Sent state that Record gave
    // it.
    if (id == 0 || key == 0) return id;
    const SentLine sent{id, place.kind == PlaceKind::Private ? place.address : std::string()};
    Store(sent, state);
    // One key may own several stored lines. The entry must exist before Keep runs, because Keep
    // removes it at once if everything has already arrived.
    outgoing_[key].push_back(sent);
    Keep(key, state);
    while (outgoing_.size() > kOutgoingKept) outgoing_.erase(outgoing_.begin());
    return id;
}

void HistoryRecorder::Keep(OutgoingKey key, const DeliveryState& state) {
    const Delivery stored = StoredDelivery(state);
    if (stored == Delivery::Delivered) {
        // If the key failed earlier it stays in settled_; erasing it again when its turn comes
        // does no harm.
        outgoing_.erase(key);
        return;
    }
    // A key enters settled_ once, however often its failure is reported; a second entry would push
    // out other lines early.
    if (stored != Delivery::NotDelivered || std::find(settled_.begin(), settled_.end(), key) != settled_.end()) return;
    settled_.push_back(key);
    while (settled_.size() > DeliveryTracker::kKeptSettled) {
        outgoing_.erase(settled_.front());
        settled_.pop_front();
    }
}

void HistoryRecorder::Store(const SentLine& sent, const DeliveryState& state) {
    DeliveryState share = sent.address.empty() ? state : state.At(sent.address);
    // When no recipient is found at the address, the whole line's state is stored instead of an
    // empty share.
    if (share.Recipients.empty()) share = state;
    store_->SetDelivery(sent.id, StoredDelivery(share), share.Delivered(), static_cast<int>(share.Recipients.size()));
}

void HistoryRecorder::DeliveryChanged(OutgoingKey key, const DeliveryState& state) {
    if (!store_) return;
    const auto found = outgoing_.find(key);
    if (found == outgoing_.end()) return;
    for (const SentLine& sent : found->second) Store(sent, state);
    // Must follow the loop: Keep may erase the entry that found points to.
    Keep(key, state);
    if (!pass_.isActive() && !paused_) pass_.start();
}

void HistoryRecorder::FlushNow() {
    // Stopped first, so a flush by hand does not leave the timer to submit a second time.
    pass_.stop();
    if (store_) store_->Submit();
}

std::vector<StoredLine> HistoryRecorder::LastLines(const HistoryPlace& place, int count) {
    if (!store_ || count <= 0) return {};
    auto lines = store_->LastLines(place, count);
    // A failed read looks like an empty history and does not stop the recording; the other reads
    // below do the same.
    return lines.Ok() ? std::move(lines.value) : std::vector<StoredLine>{};
}

std::vector<HistoryPlace> HistoryRecorder::RecentPrivatePlaces(int64_t sinceMillis, int limit) {
    if (!store_) return {};
    auto places = store_->RecentPrivatePlaces(sinceMillis, limit);
    return places.Ok() ? std::move(places.value) : std::vector<HistoryPlace>{};
}

std::vector<StoredLine> HistoryRecorder::LinesAround(int64_t id, int before, int after) {
    if (!store_) return {};
    auto lines = store_->LinesAround(id, before, after);
    return lines.Ok() ? std::move(lines.value) : std::vector<StoredLine>{};
}

std::vector<SearchHit> HistoryRecorder::Search(const std::string& utf8Text, int limit, int64_t beforeId) {
    if (!store_) return {};
    auto hits = store_->Search(utf8Text, limit, beforeId);
    return hits.Ok() ? std::move(hits.value) : std::vector<SearchHit>{};
}

int64_t HistoryRecorder::CountMatches(const std::string& utf8Text) {
    if (!store_) return 0;
    auto count = store_->CountMatches(utf8Text);
    // A caller cannot tell a failed count from a search without matches.
    return count.Ok() ? count.value : 0;
}

bool HistoryRecorder::Clear() {
    if (!store_) return false;
    // The remembered ids refer to lines about to go. With the keys forgotten, a late confirmation
    // finds nothing in DeliveryChanged and is ignored.
    outgoing_.clear();
    settled_.clear();
    const HistoryStatus status = store_->Clear();
    if (!status.Ok()) Stop(status);
    return status.Ok();
}

} // namespace kelvo
