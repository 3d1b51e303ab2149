#pragma once
// The window's side of the conversation history: it keeps the store open
// (or not, as the settings say), records every line the pages show, writes
// them once per pass of the event loop, and turns the store's faults into
// one console line each, so a broken or full disk never stops the chat.
//
// - Record queues a line; the first line of a pass arms a zero-time timer
//   that hands the whole pass to the store's writer thread, which commits
//   it in one transaction. The window's thread runs no SQL for a line.
// - Reads (restore, search, the lines around a hit) wait for the writer to
//   commit what was recorded before them: a line just shown is found.
// - Own sent messages are kept with the delivery state of their outgoing
//   line (DeliveryTracker): sending, delivered to N of M, not delivered;
//   the tracker's changes reach the line by its key, never by guessing
//   which message a confirmation meant.
// - A file that is no database is moved aside ("history.sqlite.broken-"
//   and the time) and a fresh one started, with a red console line; any
//   other fault at opening (a read-only folder, a full disk, a file of a
//   newer Kelvo) stops the history for this run with one console line.
// - A commit that fails on the writer's thread (a full disk, another
//   program holding the file) pauses the recording: one console line says
//   so, the lines wait in the store's memory (within its bound), and the
//   writer tries again after a delay that doubles up to kLongestRetry; the
//   first commit that works again says so, with the lines lost meanwhile.
// - The store keeps the file under the size the settings give (the oldest
//   lines leave first) and off the disk's last free room.
// Texts are the program's Windows-1251 markup; the store gets them as they
// are, with a UTF-8 plain form for search.

#include <QLocale>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat/DeliveryTracker.h"
#include "chat/Settings.h"
#include "history/HistoryStore.h"

namespace kelvo {

class MessageCatalogue;

// The plain text of a markup line in UTF-8: colour markers and nick-link
// markers left out, line ends as blanks.
std::string PlainTextOfMarkup(std::string_view markup);
// The same, left in Windows-1251.
std::string PlainCp1251OfMarkup(std::string_view markup);

// What the store may take of the disk, by the settings.
HistoryLimits LimitsOf(const HistorySettings& settings);

// The locale of the language file in force: Russian or English by its
// LanguageName, the system's for any other.
QLocale LanguageLocale(const MessageCatalogue& catalogue);
// The day of a local wall-clock time (kept as if it were UTC) as the
// locale writes it: "Thursday, 17 December", with the year when it is not
// that of `nowLocalMillis`. Windows-1251.
std::string DayHeading(int64_t localMillis, int64_t nowLocalMillis, const QLocale& locale);
// The markup lines of a page restored from the history: each line as it
// was shown, and a quiet day heading in front of the first line of every
// day other than the one before it (today's, for the first line). With
// `from`, the index in `lines` each shown line comes from (-1: a heading).
std::vector<std::string> RestoredLines(const std::vector<StoredLine>& lines, int64_t nowLocalMillis,
                                       const QLocale& locale, std::vector<int>* from = nullptr);

// What a stored own message is, from its state alone (the state as the
// tracker had it: the counts, with no names): its mark as the window draws
// it; nothing for any other line. A line still sending in the file was left
// so when its run ended: no confirmation came for it.
std::optional<DeliveryMark> MarkOfStored(const HistoryLine& line, const MessageCatalogue& catalogue);
// The stored form of an outgoing line's state (its share for one place).
Delivery StoredDelivery(const DeliveryState& state);

class HistoryRecorder {
public:
    explicit HistoryRecorder(const MessageCatalogue& catalogue);
    ~HistoryRecorder();
    HistoryRecorder(const HistoryRecorder&) = delete;
    HistoryRecorder& operator=(const HistoryRecorder&) = delete;

    // Where the console lines of faults go (markup); set before Start.
    std::function<void(const std::string& line)> ConsoleLine;
    // The local wall-clock time in milliseconds.
    std::function<int64_t()> Now;
    // The first wait before a failed commit is tried again; it doubles up
    // to kLongestRetry. Tests shorten it.
    int FirstRetryMs = 1000;
    static constexpr int kLongestRetryMs = 5 * 60 * 1000;
    // The disk's free bytes, for tests (the store asks statvfs otherwise).
    std::function<int64_t(const std::string& folder)> FreeBytes;

    // Opens the file at `path` when the settings keep history and prunes
    // lines older than the days kept. An empty path keeps nothing.
    void Start(const std::string& path, const HistorySettings& settings);
    // Turning keeping on opens the file again; off writes what is queued
    // and closes it. The days apply at the next start-up.
    void SetKeep(bool keep);
    bool Recording() const { return store_ != nullptr; }
    // Commits fail and the lines wait in memory for the next try.
    bool Paused() const { return paused_; }
    const std::string& Path() const { return path_; }

    // Queues a shown line (no effect while not recording); its id or 0.
    int64_t Record(HistoryKind kind, const HistoryPlace& place, const std::string& senderNick,
                   const std::string& senderAddress, const std::string& markup);
    // An own message that left, recorded with the state its outgoing line
    // `key` has now (the tracker's; 0: a line nobody tracks, kept as
    // sending). A private conversation keeps the share of the recipients
    // at its address, any other place the whole line. Its id or 0.
    int64_t RecordSent(HistoryKind kind, const HistoryPlace& place, const std::string& ownNick,
                       const std::string& markup, OutgoingKey key = 0, const DeliveryState& state = {});
    // The tracker's Changed: every line recorded for the key takes the new
    // state. A line all delivered leaves the bookkeeping; one settled with
    // a failure stays for the last kKeptSettled such lines (a confirmation
    // may still come late), and at most kOutgoingKept lines are kept in all
    // (the oldest leave first).
    void DeliveryChanged(OutgoingKey key, const DeliveryState& state);
    static constexpr std::size_t kOutgoingKept = DeliveryTracker::kMaxOpen + DeliveryTracker::kKeptSettled;

    // Hands what is queued to the writer now (the pass's timer does it
    // otherwise); it does not wait for the commit.
    void FlushNow();

    // Reads; empty while not recording or when the read fails.
    std::vector<StoredLine> LastLines(const HistoryPlace& place, int count);
    std::vector<StoredLine> LinesAround(int64_t id, int before, int after);
    // HistoryStore::RecentPrivatePlaces.
    std::vector<HistoryPlace> RecentPrivatePlaces(int64_t sinceMillis, int limit);
    // A page of hits older than `beforeId` (0: the newest).
    std::vector<SearchHit> Search(const std::string& utf8Text, int limit, int64_t beforeId = 0);
    // How many lines the search finds in all.
    int64_t CountMatches(const std::string& utf8Text);
    // Removes every line; false when the store is not open or failed.
    bool Clear();

private:
    bool Open();
    void Stop(const HistoryStatus& status);
    void Paused(const HistoryStatus& status);
    void Resumed();
    void Say(const std::string& key, const std::string& detail);

    const MessageCatalogue& catalogue_;
    // Receives the writer's faults on the window's thread; `opened_`
    // tells them from the faults of a store closed since.
    QObject receiver_;
    uint64_t opened_ = 0;
    std::string path_;
    HistorySettings settings_;
    std::unique_ptr<HistoryStore> store_;
    QTimer pass_;
    QTimer retry_;
    bool paused_ = false;
    int retryMs_ = 0;
    uint64_t droppedBefore_ = 0; // the store's count when the pause began
    // The stored lines of outgoing lines whose state may still change.
    struct SentLine {
        int64_t id = 0;
        std::string address; // a private conversation's: its share; empty: the whole line
    };
    std::map<OutgoingKey, std::vector<SentLine>> outgoing_;
    // The keys of lines settled with a failure, oldest first.
    std::deque<OutgoingKey> settled_;
    void Store(const SentLine& sent, const DeliveryState& state);
    // What is kept of the key's lines once its state is `state`.
    void Keep(OutgoingKey key, const DeliveryState& state);
    bool stoppedOnce_ = false;
};

} // namespace kelvo
