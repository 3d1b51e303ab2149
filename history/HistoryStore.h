#pragma once
// Conversations that survive a restart: every line a channel page, the
// console or a message page shows, kept in one SQLite file, history.sqlite
// (HistoryFilePath says where), with full-text search over it.
//
// What a record holds: the local wall-clock time (Clock::LocalMillis), the
// kind of line, the place it was shown in (a channel, a private
// conversation with one peer's nick and address, or the console), the
// sender's nick and address, the markup text exactly as shown (opaque
// bytes, given back unchanged) and a plain-text form of it, in UTF-8, that
// search looks in. An own sent message also carries its delivery state,
// which changes later through the id Append returned.
//
// The threading and flush contract. A store is used from one thread, the
// window's; it writes on a thread of its own, the writer, through a
// connection of its own. The window's connection only reads (WAL lets it
// read while the writer writes), so showing a line never waits for the disk.
// - Append and SetDelivery only queue in memory: no SQL, no lock.
// - Submit hands what is queued to the writer as one batch and returns at
//   once; the caller calls it once per event-loop pass (a zero-time timer
//   armed by the first Append of a pass), never once per line. The writer
//   commits each batch in ONE transaction, in the order they were handed
//   (batches that waited behind one another share one).
// - Flush is Submit and then a wait until the writer has committed all it
//   was handed; it returns the fault of that commit.
// - A commit is not synced to the disk (WAL, synchronous=NORMAL): a killed
//   program loses only what the writer had not committed yet (the batches
//   still in its queue and the pass not yet handed), a power cut at most
//   the last commits, and neither leaves a file that cannot be read.
// - Once the log has grown by kCheckpointPages pages the writer copies it
//   into the database (a checkpoint) after its commit; the log is cut back
//   to kLogLimitBytes after each full copy.
// - A batch that fails (disk full, read-only, I/O error, another program
//   holding the file too long) is rolled back and kept by the writer, which
//   tries it again in front of the next batch (or at Retry); its fault goes
//   to WriteFailed on the writer's thread (a caller with an event loop posts
//   it to its own thread) and to a Flush waiting for it; the first commit
//   that succeeds after a failure calls WriteResumed there. Nothing here
//   throws or ends the program.
// - The lines not yet committed are bounded (kMaxPending lines and
//   kMaxPendingBytes of text): past the bound, lines are dropped and
//   counted, never held without end.
// - The file is kept under a size (HistoryLimits::MaxFileBytes): once the
//   lines take more, the writer removes the oldest, after its commit, down
//   to nine tenths of it, so the file stops growing and its freed pages
//   take the new lines. With less than DiskMarginBytes free on the disk a
//   batch that would grow the file fails as DiskFull and is kept.
// - Reads, pruning and clearing wait for the writer first: reads see every
//   line appended before them; pruning and clearing go through the
//   writer's queue, behind every batch handed before them, and the window
//   waits for their result.
// - Closing hands what is queued to the writer, lets it commit everything,
//   and then closes both connections.
// - When no thread can be started, the writer's work runs on the window's
//   thread, inside the call that posts it (Submit, Flush, a prune, a clear).
// - Ids come from the store at Append, before the line reaches the disk,
//   in the order the lines were appended; lines of a place are shown in id
//   order, as the wall clock may jump back. Another program may write the
//   same file: the writer takes, inside its transaction, ids above every id
//   in the file, so a line whose id was taken by the other is stored under
//   the next free one (SetDelivery still finds it by the id Append gave).
//
// User text reaches SQL only as bound parameters; a search text becomes an
// FTS5 query through FtsQueryFromUserText, which never lets it be an
// operator.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kelvo {

// Stored as numbers: never renumber, only add.
enum class HistoryKind : int {
    ChannelLine = 1,
    Topic = 2,
    PrivateIn = 3,
    PrivateOut = 4,
    ToAllIn = 5,
    ToAllOut = 6,
    Bell = 7,
    Status = 8,
    Join = 9,
    Leave = 10,
    Console = 11,
};

enum class PlaceKind : int { Channel = 1, Private = 2, Console = 3 };

// Where a line was shown. The caller names a channel as its page is named
// (the store compares names byte for byte), a private conversation by the
// peer's nick and address, the console by nothing.
struct HistoryPlace {
    PlaceKind kind = PlaceKind::Console;
    std::string name;    // the channel, or the peer's nick
    std::string address; // the peer's address (private conversations only)

    static HistoryPlace Channel(std::string channel) { return {PlaceKind::Channel, std::move(channel), {}}; }
    static HistoryPlace Private(std::string nick, std::string address) {
        return {PlaceKind::Private, std::move(nick), std::move(address)};
    }
    static HistoryPlace ConsolePlace() { return {}; }
    bool operator==(const HistoryPlace&) const = default;
};

// Own sent messages: Sent while some recipient is waited for, Delivered
// once every recipient confirmed, NotDelivered when nobody is waited for
// any more and some did not confirm (HistoryLine::delivered says how many
// did). Stored as numbers: never renumber, only add.
enum class Delivery : int { None = 0, Sent = 1, Delivered = 2, NotDelivered = 3 };

struct HistoryLine {
    int64_t time = 0; // local wall-clock milliseconds
    HistoryKind kind = HistoryKind::Console;
    HistoryPlace place;
    std::string senderNick;
    std::string senderAddress;
    std::string markup;    // as shown; any bytes
    std::string plainText; // UTF-8; what search finds
    Delivery delivery = Delivery::None;
    // Of an own sent message: how many recipients confirmed it, of how many
    // (0 of 0: not counted, as in lines kept before the counts were).
    int delivered = 0;
    int recipients = 0;
    bool operator==(const HistoryLine&) const = default;
};

// A change of a stored line's delivery state, queued for the writer.
struct DeliveryChange {
    int64_t id = 0;
    Delivery state = Delivery::None;
    int delivered = 0;
    int recipients = 0;
};

struct StoredLine {
    int64_t id = 0;
    HistoryLine line;
    bool operator==(const StoredLine&) const = default;
};

struct SearchHit {
    int64_t id = 0; // for LinesAround
    int64_t time = 0;
    HistoryKind kind = HistoryKind::Console;
    HistoryPlace place;
    std::string senderNick;
    std::string senderAddress;
    // A few words of the plain text around the match ("…" where cut) and
    // the byte ranges (offset, length) of the matched words in it.
    std::string snippet;
    std::vector<std::pair<size_t, size_t>> marks;
};

enum class HistoryFault {
    None,
    CannotOpen,   // no such folder and none could be made, or no rights
    NotADatabase, // the file is not SQLite, or damaged: move it aside
    NewerSchema,  // written by a newer Kelvo; left untouched
    ReadOnly,     // the file or its folder cannot be written
    DiskFull,     // no room left (or a file size limit)
    Busy,         // another program holds the file
    Io,           // any other failure of the file or the library
};

struct HistoryStatus {
    HistoryFault fault = HistoryFault::None;
    std::string detail; // SQLite's or the system's words, for the console line
    bool Ok() const { return fault == HistoryFault::None; }
};

template <typename T>
struct HistoryResult {
    T value{};
    HistoryStatus status;
    bool Ok() const { return status.Ok(); }
};

// What the store may take of the disk.
struct HistoryLimits {
    // The lines' share of the file; 0 for no bound.
    int64_t MaxFileBytes = int64_t{1024} * 1024 * 1024;
    // Free room the file never eats into; 0 for none.
    int64_t DiskMarginBytes = int64_t{256} * 1024 * 1024;
    // Free bytes on the disk of a folder (tests stand in for statvfs).
    std::function<int64_t(const std::string& folder)> FreeBytes;
};

class HistoryStore {
public:
    // The schema this build writes; user_version of the file.
    static constexpr int kSchemaVersion = 2;
    // Lines (and delivery changes) that may wait for a Flush.
    static constexpr size_t kMaxPending = 20'000;
    static constexpr size_t kMaxPendingBytes = 32 * 1024 * 1024;
    // The log's length, in pages, that wakes the checkpoint thread.
    static constexpr int kCheckpointPages = 1000;
    static constexpr int64_t kLogLimitBytes = 8 * 1024 * 1024;

    // Opens the file, creating it (mode 0600, and its folder when missing)
    // or bringing an older schema up to date. A file of a newer schema is
    // refused with NewerSchema and not written.
    static HistoryResult<std::unique_ptr<HistoryStore>> Open(const std::string& path, HistoryLimits limits = {});

    // Lets the writer commit everything (a failure is lost with the store)
    // and closes.
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Called on the writer's thread with the fault of a batch that failed;
    // set it before the first Submit, and keep what it reaches alive as
    // long as the store.
    std::function<void(const HistoryStatus&)> WriteFailed;
    // Called on the writer's thread when a commit succeeds after one failed.
    std::function<void()> WriteResumed;

    // Queues a line; its id, or 0 when too much is waiting and the line was
    // dropped.
    int64_t Append(HistoryLine line);
    // Queues a change of an own message's delivery state and counts (no
    // effect for an id the store does not have).
    void SetDelivery(int64_t id, Delivery state, int delivered = 0, int recipients = 0);
    // Hands the queue to the writer, to be committed in one transaction.
    void Submit();
    // Submit, and wait until the writer has committed everything.
    HistoryStatus Flush();
    // Submit, even with nothing queued, so the writer tries again what
    // failed; it does not wait.
    void Retry();
    // Lines (and delivery changes) not committed yet: queued here, handed
    // to the writer, or kept by it after a failure.
    size_t PendingCount() const;
    // Lines dropped because too much was waiting, since the store was opened.
    uint64_t DroppedCount() const { return dropped_; }
    // Every line with an id up to this one is committed.
    int64_t CommittedId() const;
    // Lines removed to keep the file under its size, since it was opened.
    uint64_t CappedCount() const;
    // Checkpoints the writer has finished, since the store was opened.
    uint64_t CheckpointCount() const;

    // The last `count` lines of a place, oldest first. Reads only those
    // rows, through the place's index.
    HistoryResult<std::vector<StoredLine>> LastLines(const HistoryPlace& place, int count);
    // The private conversations (a peer's nick and address) with a private
    // message either way at or after `sinceMillis`, the most recently
    // active first, at most `limit`. Reads through the time index.
    HistoryResult<std::vector<HistoryPlace>> RecentPrivatePlaces(int64_t sinceMillis, int limit);
    // The line `id` with up to `before` lines of its place in front of it
    // and `after` lines behind it, oldest first; empty for an unknown id.
    HistoryResult<std::vector<StoredLine>> LinesAround(int64_t id, int before, int after);
    // Full-text search of what the user typed (see FtsQueryFromUserText),
    // newest first, at most `limit` hits, of the lines older than
    // `beforeId` (0: from the newest; the last hit's id gives the next
    // page). Text with no word finds nothing.
    HistoryResult<std::vector<SearchHit>> Search(std::string_view userText, int limit, int64_t beforeId = 0);
    // How many lines the same search finds in all.
    HistoryResult<int64_t> CountMatches(std::string_view userText);

    // Removes the lines older than `days` days before `nowLocalMillis`
    // (0 days keeps everything); the number of lines removed. Each removed
    // line costs about what appending it did (its words leave the index),
    // so a start-up that prunes one day's lines is quick, and the first
    // prune of a long history is not.
    HistoryResult<int64_t> PruneOlderThan(int days, int64_t nowLocalMillis);
    // Removes every line, the queued ones too, and leaves none of their
    // text in the file.
    HistoryStatus Clear();

private:
    explicit HistoryStore(sqlite3* db);
    HistoryStatus Prepare();
    // Call it straight after the failed call: `lastErrno` defaults to errno.
    HistoryStatus Fault(int code, int lastErrno = errno) const;
    HistoryStatus Run(const char* sql);
    HistoryResult<std::vector<StoredLine>> ReadLines(sqlite3_stmt* statement);
    // Hands what is queued to the writer as one batch; the batch's number.
    uint64_t PostQueued();

    sqlite3* db_ = nullptr; // the window's connection: reads
    struct Statements;
    std::unique_ptr<Statements> statements_;
    class Writer;
    std::unique_ptr<Writer> writer_;
    int64_t nextId_ = 1;
    std::vector<StoredLine> pendingLines_;
    size_t pendingBytes_ = 0;
    std::vector<DeliveryChange> pendingDelivery_;
    uint64_t dropped_ = 0;
};

} // namespace kelvo
