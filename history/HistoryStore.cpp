#include "history/HistoryStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

#include "history/HistorySchema.h"
#include "history/SearchQuery.h"

namespace kelvo {
namespace {

struct Finalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

// Leaves a statement ready for its next use, whatever path leaves the scope.
class ResetOnExit {
public:
    explicit ResetOnExit(sqlite3_stmt* statement) : statement_(statement) {}
    ~ResetOnExit() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    ResetOnExit(const ResetOnExit&) = delete;
    ResetOnExit& operator=(const ResetOnExit&) = delete;

private:
    sqlite3_stmt* statement_;
};

constexpr int64_t kMillisPerDay = 86'400'000;
constexpr int kBusyWaitMs = 200;
// The writer has a thread of its own: it may wait longer for another
// program writing the same file to finish its commit.
constexpr int kWriterBusyWaitMs = 1000;
// The size cap removes lines in steps of this many, each step a commit of
// its own, and at most kCapStepsAtOnce steps after one batch.
constexpr int64_t kCapStepLines = 2000;
constexpr int kCapStepsAtOnce = 25;
// Renumbered own messages remembered for their confirmations.
constexpr size_t kMostRenumbered = 10'000;

int64_t FreeBytesOnDisk(const std::string& folder) {
    struct statvfs disk {};
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &disk) != 0) return INT64_MAX;
    return static_cast<int64_t>(disk.f_bavail) * static_cast<int64_t>(disk.f_frsize);
}

// What a line costs in memory while it waits, about.
size_t LineBytes(const HistoryLine& line) {
    return sizeof(StoredLine) + line.markup.size() + line.plainText.size() + line.senderNick.size() +
           line.senderAddress.size() + line.place.name.size() + line.place.address.size();
}

HistoryFault FaultOfErrno(int error) {
    switch (error) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return HistoryFault::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
        return HistoryFault::ReadOnly;
    default:
        return HistoryFault::Io;
    }
}

HistoryFault FaultOfCode(int code, int systemError) {
    switch (code & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return HistoryFault::None;
    case SQLITE_FULL:
        return HistoryFault::DiskFull;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return HistoryFault::ReadOnly;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return HistoryFault::NotADatabase;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return HistoryFault::Busy;
    case SQLITE_CANTOPEN: {
        HistoryFault fault = FaultOfErrno(systemError);
        return fault == HistoryFault::Io ? HistoryFault::CannotOpen : fault;
    }
    case SQLITE_IOERR:
        return FaultOfErrno(systemError);
    default:
        return HistoryFault::Io;
    }
}

void BindText(sqlite3_stmt* statement, int index, const std::string& text) {
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

void BindPlace(sqlite3_stmt* statement, const HistoryPlace& place) {
    sqlite3_bind_int(statement, 1, static_cast<int>(place.kind));
    BindText(statement, 2, place.name);
    BindText(statement, 3, place.address);
}

// The bytes of a text or blob column, unconverted.
std::string ColumnBytes(sqlite3_stmt* statement, int column) {
    const void* bytes = sqlite3_column_blob(statement, column);
    const int size = sqlite3_column_bytes(statement, column);
    return bytes ? std::string(static_cast<const char*>(bytes), static_cast<size_t>(size)) : std::string();
}

// Columns 0..2 from `first` on.
HistoryPlace ColumnPlace(sqlite3_stmt* statement, int first) {
    return {static_cast<PlaceKind>(sqlite3_column_int(statement, first)), ColumnBytes(statement, first + 1),
            ColumnBytes(statement, first + 2)};
}

// The snippet's marks (char(1) before a matched word, char(2) after it)
// taken out of the text and kept as byte ranges.
void TakeMarks(const std::string& marked, SearchHit& hit) {
    size_t start = 0;
    for (char c : marked) {
        if (c == '\x01') {
            start = hit.snippet.size();
        } else if (c == '\x02') {
            hit.marks.emplace_back(start, hit.snippet.size() - start);
        } else {
            hit.snippet += c;
        }
    }
}

// What the window's connection was handed to write, in one transaction.
struct Batch {
    std::vector<StoredLine> lines;
    std::vector<DeliveryChange> delivery;
    size_t Size() const { return lines.size() + delivery.size(); }
    size_t Bytes() const {
        size_t bytes = delivery.size() * sizeof(delivery[0]);
        for (const StoredLine& stored : lines) bytes += LineBytes(stored.line);
        return bytes;
    }
};

// Call it straight after the failed call: `lastErrno` defaults to errno.
HistoryStatus FaultOf(sqlite3* db, int code, int lastErrno = errno) {
    HistoryStatus status;
    // SQLite keeps the system's error of a failed open, but not always of
    // a failed write (a file size limit, for one): errno, read right after
    // the call that failed, still holds it. Only I/O failures consult it.
    int systemError = 0;
    if ((code & 0xff) == SQLITE_IOERR || (code & 0xff) == SQLITE_CANTOPEN) {
        systemError = db ? sqlite3_system_errno(db) : 0;
        if (systemError == 0) systemError = lastErrno;
    }
    status.fault = FaultOfCode(code, systemError);
    if (status.fault == HistoryFault::None) status.fault = HistoryFault::Io;
    status.detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    if (systemError != 0) status.detail += std::string(" (") + std::strerror(systemError) + ")";
    return status;
}

HistoryStatus Exec(sqlite3* db, const char* sql) {
    const int code = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    return code == SQLITE_OK ? HistoryStatus{} : FaultOf(db, code);
}

// The settings of a connection that may write: every connection of the
// file has its own.
HistoryStatus SetWriting(sqlite3* db) {
    sqlite3_busy_timeout(db, kBusyWaitMs);
    return Exec(db, ("PRAGMA synchronous=NORMAL; PRAGMA secure_delete=ON; PRAGMA journal_size_limit=" +
                     std::to_string(HistoryStore::kLogLimitBytes))
                        .c_str());
}

} // namespace

// Everything written after the file is open: batches of lines, pruning,
// clearing, and the checkpoints. One thread, one connection, a queue of
// jobs done in the order they came; the window's thread posts them and
// waits only for the ones whose answer it needs.
class HistoryStore::Writer {
public:
    enum class Task { Write, Prune, Clear };
    struct Job {
        Task task = Task::Write;
        uint64_t number = 0; // given by Post
        Batch batch;
        int64_t before = 0; // Prune: lines older than this go
    };
    struct Outcome {
        HistoryStatus status;
        int64_t count = 0; // Prune: lines removed
    };

    Writer(sqlite3* db, HistoryLimits limits, std::string folder,
           const std::function<void(const HistoryStatus&)>& failed, const std::function<void()>& resumed)
        : db_(db), limits_(std::move(limits)), folder_(std::move(folder)), failed_(failed), resumed_(resumed) {
        if (!limits_.FreeBytes) limits_.FreeBytes = FreeBytesOnDisk;
    }
    ~Writer() {
        Stop();
        insert_.reset();
        setDelivery_.reset();
        prune_.reset();
        lastId_.reset();
        idRange_.reset();
        pruneUpTo_.reset();
        sqlite3_close_v2(db_);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    HistoryStatus Prepare() {
        if (HistoryStatus status = SetWriting(db_); !status.Ok()) return status;
        sqlite3_busy_timeout(db_, kWriterBusyWaitMs);
        const std::pair<Statement*, const char*> all[] = {
            {&insert_, history_sql::kInsertLine},   {&setDelivery_, history_sql::kSetDelivery},
            {&prune_, history_sql::kPrune},         {&lastId_, history_sql::kLastId},
            {&idRange_, history_sql::kIdRange},     {&pruneUpTo_, history_sql::kPruneUpTo},
        };
        for (const auto& [statement, sql] : all) {
            sqlite3_stmt* prepared = nullptr;
            const int code = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &prepared, nullptr);
            if (code != SQLITE_OK) return FaultOf(db_, code);
            statement->reset(prepared);
        }
        // The writer copies the log itself, between its commits.
        sqlite3_wal_hook(db_, &Writer::LogGrew, this);
        return {};
    }

    // Without a thread of its own, the jobs run on the caller's.
    void Start() {
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
        }
    }

    // The job's number, for Wait.
    uint64_t Post(Job job) {
        if (job.task == Task::Write) {
            inFlight_ += job.batch.Size();
            inFlightBytes_ += job.batch.Bytes();
        }
        std::vector<Job> spent;
        std::unique_lock lock(mutex_);
        const uint64_t number = job.number = ++posted_;
        spent.swap(spent_);
        if (!thread_.joinable()) {
            lock.unlock();
            Outcome outcome = Do(job);
            Finish(number, std::move(outcome), job.task);
            return number;
        }
        jobs_.push_back(std::move(job));
        lock.unlock();
        wake_.notify_one();
        return number; // the lines the writer is done with are freed here
    }

    // The outcome of job `number`, the last one posted.
    Outcome Wait(uint64_t number) {
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [&] { return done_ >= number; });
        return last_;
    }

    // Lets the thread do every job posted, then ends it.
    void Stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

    size_t InFlight() const { return inFlight_.load(); }
    size_t InFlightBytes() const { return inFlightBytes_.load(); }
    int64_t CommittedId() const { return committedId_.load(); }
    // The id after the last one committed by anyone, as last seen.
    int64_t NextFreeId() const { return nextFreeId_.load(); }
    uint64_t Capped() const { return capped_.load(); }
    uint64_t Checkpoints() const { return checkpoints_.load(); }

private:
    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
            if (jobs_.empty()) break; // stopping, with nothing left to do
            // Batches that waited behind one another go in one transaction:
            // a writer left behind catches up, and one that fails tries
            // again once, not once a batch.
            std::vector<Job> taken;
            do {
                taken.push_back(std::move(jobs_.front()));
                jobs_.pop_front();
            } while (taken.front().task == Task::Write && !jobs_.empty() && jobs_.front().task == Task::Write);
            lock.unlock();
            Job& job = taken.front();
            for (size_t i = 1; i < taken.size(); ++i) {
                Batch& more = taken[i].batch;
                std::move(more.lines.begin(), more.lines.end(), std::back_inserter(job.batch.lines));
                job.batch.delivery.insert(job.batch.delivery.end(), more.delivery.begin(), more.delivery.end());
            }
            const uint64_t number = taken.back().number;
            const Task task = job.task;
            Outcome outcome = Do(job);
            Finish(number, std::move(outcome), task);
            lock.lock();
            // The lines go back to be freed by the thread that made them,
            // so the two threads do not contend for the window's heap.
            std::move(taken.begin(), taken.end(), std::back_inserter(spent_));
        }
    }

    void Finish(uint64_t number, Outcome outcome, Task task) {
        if (task == Task::Write) {
            if (!outcome.status.Ok()) {
                failing_ = true;
                if (failed_) failed_(outcome.status);
            } else if (failing_ && unwritten_.Size() == 0) {
                failing_ = false;
                if (resumed_) resumed_();
            }
        }
        {
            std::lock_guard lock(mutex_);
            done_ = number;
            last_ = std::move(outcome);
        }
        finished_.notify_all();
    }

    Outcome Do(Job& job) {
        switch (job.task) {
        case Task::Write:
            return Write(job.batch);
        case Task::Prune:
            return Prune(job.before);
        case Task::Clear:
            return Clear();
        }
        return {};
    }

    // The batch stays with its job (unless it failed: then the writer keeps it).
    Outcome Write(Batch& batch) {
        // What failed before goes first, in the same transaction.
        if (unwritten_.Size() > 0) {
            Batch merged = std::exchange(unwritten_, {});
            std::move(batch.lines.begin(), batch.lines.end(), std::back_inserter(merged.lines));
            merged.delivery.insert(merged.delivery.end(), batch.delivery.begin(), batch.delivery.end());
            batch = std::move(merged);
        }
        if (batch.Size() == 0) return {};
        Outcome outcome;
        if (outcome.status = RoomFor(batch); !outcome.status.Ok()) {
            unwritten_ = std::move(batch);
            return outcome;
        }
        if (outcome.status = Exec(db_, "BEGIN IMMEDIATE"); !outcome.status.Ok()) {
            unwritten_ = std::move(batch);
            return outcome;
        }
        auto fail = [&](int code) {
            Outcome failed{FaultOf(db_, code), 0};
            if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            unwritten_ = std::move(batch);
            return failed;
        };
        // Ids are taken here, inside the transaction: another program
        // writing the file may have taken the ones the store gave out.
        int64_t lastId = 0;
        {
            sqlite3_stmt* statement = lastId_.get();
            ResetOnExit reset(statement);
            const int code = sqlite3_step(statement);
            if (code != SQLITE_ROW) return fail(code);
            lastId = sqlite3_column_int64(statement, 0);
        }
        std::vector<std::pair<int64_t, int64_t>> renumbered; // the store's id, the file's
        sqlite3_stmt* insert = insert_.get();
        for (StoredLine& stored : batch.lines) {
            ResetOnExit reset(insert);
            HistoryLine& line = stored.line;
            const int64_t id = stored.id > lastId ? stored.id : lastId + 1;
            if (id != stored.id && line.delivery != Delivery::None) renumbered.emplace_back(stored.id, id);
            lastId = id;
            // The snippet's marks are these two characters: no text may hold them.
            std::erase_if(line.plainText, [](char c) { return c == '\x01' || c == '\x02'; });
            sqlite3_bind_int64(insert, 1, id);
            sqlite3_bind_int64(insert, 2, line.time);
            sqlite3_bind_int(insert, 3, static_cast<int>(line.kind));
            sqlite3_bind_int(insert, 4, static_cast<int>(line.place.kind));
            BindText(insert, 5, line.place.name);
            BindText(insert, 6, line.place.address);
            BindText(insert, 7, line.senderNick);
            BindText(insert, 8, line.senderAddress);
            sqlite3_bind_blob(insert, 9, line.markup.data(), static_cast<int>(line.markup.size()), SQLITE_STATIC);
            BindText(insert, 10, line.plainText);
            sqlite3_bind_int(insert, 11, static_cast<int>(line.delivery));
            sqlite3_bind_int(insert, 12, line.delivered);
            sqlite3_bind_int(insert, 13, line.recipients);
            if (const int code = sqlite3_step(insert); code != SQLITE_DONE) return fail(code);
        }
        sqlite3_stmt* setDelivery = setDelivery_.get();
        for (const DeliveryChange& change : batch.delivery) {
            ResetOnExit reset(setDelivery);
            int64_t id = FileIdOf(change.id);
            for (const auto& [from, to] : renumbered)
                if (from == change.id) id = to;
            sqlite3_bind_int64(setDelivery, 1, id);
            sqlite3_bind_int(setDelivery, 2, static_cast<int>(change.state));
            sqlite3_bind_int(setDelivery, 3, change.delivered);
            sqlite3_bind_int(setDelivery, 4, change.recipients);
            if (const int code = sqlite3_step(setDelivery); code != SQLITE_DONE) return fail(code);
        }
        if (const int code = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr); code != SQLITE_OK)
            return fail(code);
        for (const auto& [from, to] : renumbered) renumbered_[from] = to;
        for (const DeliveryChange& change : batch.delivery) renumbered_.erase(change.id);
        while (renumbered_.size() > kMostRenumbered) renumbered_.erase(renumbered_.begin());
        if (!batch.lines.empty()) committedId_ = lastId;
        nextFreeId_ = lastId + 1;
        inFlight_ -= batch.Size();
        inFlightBytes_ -= batch.Bytes();
        outcome.status = CopyLogIfLong();
        if (outcome.status.Ok()) outcome.status = KeepUnderCap();
        return outcome;
    }

    int64_t FileIdOf(int64_t storeId) const {
        const auto found = renumbered_.find(storeId);
        return found == renumbered_.end() ? storeId : found->second;
    }

    // A number the file's header keeps ("page_count", "freelist_count", "page_size").
    int64_t Pragma(const char* name) {
        sqlite3_stmt* raw = nullptr;
        Statement statement;
        if (sqlite3_prepare_v2(db_, (std::string("PRAGMA ") + name).c_str(), -1, &raw, nullptr) != SQLITE_OK)
            return 0;
        statement.reset(raw);
        return sqlite3_step(raw) == SQLITE_ROW ? sqlite3_column_int64(raw, 0) : 0;
    }

    // The bytes the lines take in the file (its free pages left out).
    int64_t UsedBytes() { return (Pragma("page_count") - Pragma("freelist_count")) * Pragma("page_size"); }

    // A batch may grow the file only while the disk keeps its margin free;
    // pages the file freed take it without growing.
    HistoryStatus RoomFor(const Batch& batch) {
        if (limits_.DiskMarginBytes <= 0) return {};
        const int64_t free = limits_.FreeBytes(folder_);
        if (free >= limits_.DiskMarginBytes) return {};
        const int64_t reusable = Pragma("freelist_count") * Pragma("page_size");
        if (reusable > 2 * static_cast<int64_t>(batch.Bytes())) return {};
        return {HistoryFault::DiskFull, "less than " + std::to_string(limits_.DiskMarginBytes / (1024 * 1024)) +
                                            " MB free on the disk of " + folder_};
    }

    // Past the cap the oldest lines go, down to nine tenths of it, a step
    // at a time so readers and other writers get the file between steps.
    // How many is reckoned once, from the lines' mean size: the search
    // index frees its share of a removed line only as it merges later, so
    // the bytes are measured again after the next commit, not during.
    HistoryStatus KeepUnderCap() {
        if (limits_.MaxFileBytes <= 0) return {};
        const int64_t used = UsedBytes();
        if (used <= limits_.MaxFileBytes) return {};
        int64_t first = 0, last = 0;
        {
            sqlite3_stmt* statement = idRange_.get();
            ResetOnExit reset(statement);
            const int code = sqlite3_step(statement);
            if (code != SQLITE_ROW) return FaultOf(db_, code);
            if (sqlite3_column_type(statement, 0) == SQLITE_NULL) return {};
            first = sqlite3_column_int64(statement, 0);
            last = sqlite3_column_int64(statement, 1);
        }
        // Ids are dense enough to tell a line's share of the bytes.
        const int64_t perLine = std::max<int64_t>(1, used / (last - first + 1));
        const int64_t goal = limits_.MaxFileBytes / 10 * 9;
        int64_t lines = std::min((used - goal) / perLine + 1, kCapStepLines * kCapStepsAtOnce);
        // The newest line stays, whatever the cap.
        for (int64_t upTo = first - 1; lines > 0 && upTo < last - 1; lines -= kCapStepLines) {
            upTo = std::min(upTo + std::min(lines, kCapStepLines), last - 1);
            sqlite3_stmt* statement = pruneUpTo_.get();
            ResetOnExit reset(statement);
            sqlite3_bind_int64(statement, 1, upTo);
            const int code = sqlite3_step(statement);
            if (code != SQLITE_DONE) return FaultOf(db_, code);
            capped_ += static_cast<uint64_t>(sqlite3_changes64(db_));
        }
        return {};
    }

    // A fault of the copy comes back with the commit that grew the log.
    HistoryStatus CopyLogIfLong() {
        if (logPages_ < kCheckpointPages) return {};
        logPages_ = 0;
        const int code = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        const int lastErrno = errno;
        if (code == SQLITE_OK) {
            ++checkpoints_;
            return {};
        }
        if ((code & 0xff) == SQLITE_BUSY) return {};
        HistoryStatus status = FaultOf(db_, code, lastErrno);
        status.detail = "copying the log: " + status.detail;
        return status;
    }

    static int LogGrew(void* writer, sqlite3*, const char*, int pages) {
        static_cast<Writer*>(writer)->logPages_ = pages;
        return SQLITE_OK;
    }

    Outcome Prune(int64_t before) {
        Outcome outcome;
        sqlite3_stmt* statement = prune_.get();
        ResetOnExit reset(statement);
        sqlite3_bind_int64(statement, 1, before);
        const int code = sqlite3_step(statement);
        if (code != SQLITE_DONE) outcome.status = FaultOf(db_, code);
        else outcome.count = sqlite3_changes64(db_);
        return outcome;
    }

    Outcome Clear() {
        inFlight_ -= unwritten_.Size();
        inFlightBytes_ -= unwritten_.Bytes();
        unwritten_ = {};
        renumbered_.clear();
        // The tables are made anew from the schema steps (faster than
        // deleting row by row through the index triggers); secure_delete
        // zeroes the freed pages, VACUUM and the truncating checkpoint leave
        // no old page in the file or its log.
        auto clear = [this]() -> HistoryStatus {
            HistoryStatus status = Exec(db_, "BEGIN IMMEDIATE");
            if (!status.Ok()) return status;
            status = Exec(db_, "DROP TABLE lines_text; DROP TABLE lines");
            for (const history_sql::SchemaStep& step : history_sql::kSchemaSteps)
                if (status.Ok()) status = Exec(db_, step.sql);
            if (status.Ok()) status = Exec(db_, "COMMIT");
            if (!status.Ok()) {
                if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
                return status;
            }
            if (status = Exec(db_, "VACUUM"); !status.Ok()) return status;
            // A reader of the window's may be just finishing: wait it out.
            int code = SQLITE_BUSY;
            for (int attempt = 0; attempt < 25 && (code & 0xff) == SQLITE_BUSY; ++attempt)
                code = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
            logPages_ = 0;
            return code == SQLITE_OK ? HistoryStatus{} : FaultOf(db_, code);
        };
        return {clear(), 0};
    }

    sqlite3* const db_;
    HistoryLimits limits_;
    const std::string folder_;
    const std::function<void(const HistoryStatus&)>& failed_;
    const std::function<void()>& resumed_;
    Statement insert_;
    Statement setDelivery_;
    Statement prune_;
    Statement lastId_;
    Statement idRange_;
    Statement pruneUpTo_;
    // The writer's thread's own (the caller's, without a thread).
    Batch unwritten_; // a batch that failed, tried again with the next
    bool failing_ = false;
    std::map<int64_t, int64_t> renumbered_; // own messages' ids the file gave others
    int logPages_ = 0;

    std::mutex mutex_;
    std::condition_variable wake_;     // a job came, or Stop
    std::condition_variable finished_; // a job is done
    std::deque<Job> jobs_;
    std::vector<Job> spent_; // done, for Post to free
    uint64_t posted_ = 0;
    uint64_t done_ = 0;
    Outcome last_;
    bool stopping_ = false;
    std::thread thread_;

    std::atomic<size_t> inFlight_{0}; // lines and changes posted, not committed
    std::atomic<size_t> inFlightBytes_{0};
    std::atomic<int64_t> committedId_{0};
    std::atomic<int64_t> nextFreeId_{0};
    std::atomic<uint64_t> capped_{0};
    std::atomic<uint64_t> checkpoints_{0};
};

struct HistoryStore::Statements {
    Statement lastLines;
    Statement linePlace;
    Statement linesUpTo;
    Statement linesAfter;
    Statement search;
    Statement countMatches;
};

HistoryStore::HistoryStore(sqlite3* db) : db_(db), statements_(std::make_unique<Statements>()) {}

HistoryStore::~HistoryStore() {
    Submit();
    writer_.reset(); // commits everything handed to it, then closes its connection
    statements_.reset();
    sqlite3_close_v2(db_);
}

HistoryStatus HistoryStore::Fault(int code, int lastErrno) const { return FaultOf(db_, code, lastErrno); }

HistoryStatus HistoryStore::Run(const char* sql) { return Exec(db_, sql); }

HistoryStatus HistoryStore::Prepare() {
    const std::pair<Statement*, const char*> all[] = {
        {&statements_->lastLines, history_sql::kLastLines},
        {&statements_->linePlace, history_sql::kLinePlace},
        {&statements_->linesUpTo, history_sql::kLinesUpTo},
        {&statements_->linesAfter, history_sql::kLinesAfter},
        {&statements_->search, history_sql::kSearch},
        {&statements_->countMatches, history_sql::kCountMatches},
    };
    for (const auto& [statement, sql] : all) {
        sqlite3_stmt* prepared = nullptr;
        const int code = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &prepared, nullptr);
        if (code != SQLITE_OK) return Fault(code);
        statement->reset(prepared);
    }
    return {};
}

namespace {

HistoryStatus StatusOf(HistoryFault fault, std::string detail) { return {fault, std::move(detail)}; }

// The file exists, is the caller's alone (mode 0600) and can be written
// before SQLite opens it; SQLite gives its -wal and -shm files the same
// mode.
HistoryStatus MakePrivateFile(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path folder = fs::path(path).parent_path();
    if (!folder.empty() && !fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec) {
            HistoryFault fault = FaultOfErrno(ec.value());
            return StatusOf(fault == HistoryFault::Io ? HistoryFault::CannotOpen : fault,
                            "cannot make " + folder.string() + ": " + ec.message());
        }
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        HistoryFault fault = FaultOfErrno(error);
        return StatusOf(fault == HistoryFault::Io ? HistoryFault::CannotOpen : fault,
                        "cannot open " + path + ": " + std::strerror(error));
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) ::fchmod(fd, st.st_mode & 0700);
    ::close(fd);
    return {};
}

} // namespace

HistoryResult<std::unique_ptr<HistoryStore>> HistoryStore::Open(const std::string& path, HistoryLimits limits) {
    HistoryResult<std::unique_ptr<HistoryStore>> result;
    result.status = MakePrivateFile(path);
    if (!result.Ok()) return result;

    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(path.c_str(), &db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE, nullptr);
    std::unique_ptr<HistoryStore> store(new HistoryStore(db));
    if (opened != SQLITE_OK) {
        result.status = store->Fault(opened);
        return result;
    }
    sqlite3_busy_timeout(db, kBusyWaitMs);

    // The version is read before anything is written: a newer file stays
    // as it is, and a file that is no database shows here.
    auto readVersion = [&](int& version) -> HistoryStatus {
        sqlite3_stmt* raw = nullptr;
        int code = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &raw, nullptr);
        Statement statement(raw);
        if (code != SQLITE_OK) return store->Fault(code);
        code = sqlite3_step(raw);
        if (code != SQLITE_ROW) return store->Fault(code);
        version = sqlite3_column_int(raw, 0);
        return {};
    };
    auto newer = [](int version) {
        return StatusOf(HistoryFault::NewerSchema, "the history file is of version " + std::to_string(version) +
                                                       "; this Kelvo knows versions up to " +
                                                       std::to_string(kSchemaVersion));
    };
    int version = 0;
    if (result.status = readVersion(version); !result.Ok()) return result;
    if (version > kSchemaVersion) {
        result.status = newer(version);
        return result;
    }

    {
        sqlite3_stmt* raw = nullptr;
        int code = sqlite3_prepare_v2(db, "PRAGMA journal_mode=WAL", -1, &raw, nullptr);
        Statement statement(raw);
        if (code == SQLITE_OK) code = sqlite3_step(raw);
        if (code != SQLITE_ROW) {
            result.status = store->Fault(code);
            return result;
        }
        if (ColumnBytes(raw, 0) != "wal") {
            result.status = StatusOf(HistoryFault::Io, "the history file cannot keep a write-ahead log");
            return result;
        }
    }
    if (result.status = SetWriting(db); !result.Ok()) return result;

    // Migrations, each step in the transaction that records its version.
    if (result.status = store->Run("BEGIN IMMEDIATE"); !result.Ok()) return result;
    auto rollBack = [&] { sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr); };
    if (result.status = readVersion(version); !result.Ok()) {
        rollBack();
        return result;
    }
    if (version > kSchemaVersion) {
        rollBack();
        result.status = newer(version);
        return result;
    }
    for (const history_sql::SchemaStep& step : history_sql::kSchemaSteps) {
        if (step.version <= version) continue;
        result.status = store->Run(step.sql);
        if (result.Ok()) result.status = store->Run(("PRAGMA user_version=" + std::to_string(step.version)).c_str());
        if (!result.Ok()) {
            rollBack();
            return result;
        }
    }
    if (result.status = store->Run("COMMIT"); !result.Ok()) {
        rollBack();
        return result;
    }

    if (result.status = store->Prepare(); !result.Ok()) return result;
    {
        sqlite3_stmt* raw = nullptr;
        int code = sqlite3_prepare_v2(db, history_sql::kLastId, -1, &raw, nullptr);
        Statement statement(raw);
        if (code == SQLITE_OK) code = sqlite3_step(raw);
        if (code != SQLITE_ROW) {
            result.status = store->Fault(code);
            return result;
        }
        store->nextId_ = sqlite3_column_int64(raw, 0) + 1;
    }
    // The writer's connection: everything written from now on goes there.
    sqlite3* writing = nullptr;
    const int writerOpened = sqlite3_open_v2(
        path.c_str(), &writing, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE, nullptr);
    const int writerErrno = errno;
    store->writer_ = std::make_unique<Writer>(writing, std::move(limits),
                                              std::filesystem::path(path).parent_path().string(), store->WriteFailed,
                                              store->WriteResumed);
    if (writerOpened != SQLITE_OK) {
        result.status = FaultOf(writing, writerOpened, writerErrno);
        return result;
    }
    if (result.status = store->writer_->Prepare(); !result.Ok()) return result;
    store->writer_->Start();
    result.value = std::move(store);
    return result;
}

int64_t HistoryStore::CommittedId() const { return writer_ ? writer_->CommittedId() : 0; }

uint64_t HistoryStore::CheckpointCount() const { return writer_ ? writer_->Checkpoints() : 0; }

uint64_t HistoryStore::CappedCount() const { return writer_ ? writer_->Capped() : 0; }

size_t HistoryStore::PendingCount() const {
    return pendingLines_.size() + pendingDelivery_.size() + (writer_ ? writer_->InFlight() : 0);
}

int64_t HistoryStore::Append(HistoryLine line) {
    const size_t bytes = LineBytes(line);
    if (PendingCount() >= kMaxPending ||
        pendingBytes_ + (writer_ ? writer_->InFlightBytes() : 0) + bytes > kMaxPendingBytes) {
        ++dropped_;
        return 0;
    }
    // Past what another program writing the file has taken, as far as the
    // writer saw: the writer then rarely has to take other ids.
    if (writer_) nextId_ = std::max(nextId_, writer_->NextFreeId());
    const int64_t id = nextId_++;
    pendingLines_.push_back({id, std::move(line)});
    pendingBytes_ += bytes;
    return id;
}

void HistoryStore::SetDelivery(int64_t id, Delivery state, int delivered, int recipients) {
    if (id <= 0) return;
    // Still queued: change the queued line (ids rise along the queue).
    auto queued = std::lower_bound(pendingLines_.begin(), pendingLines_.end(), id,
                                   [](const StoredLine& line, int64_t wanted) { return line.id < wanted; });
    if (queued != pendingLines_.end() && queued->id == id) {
        queued->line.delivery = state;
        queued->line.delivered = delivered;
        queued->line.recipients = recipients;
        return;
    }
    if (PendingCount() >= kMaxPending) {
        ++dropped_;
        return;
    }
    pendingDelivery_.push_back({id, state, delivered, recipients});
}

uint64_t HistoryStore::PostQueued() {
    Writer::Job job;
    job.batch.lines = std::exchange(pendingLines_, {});
    job.batch.delivery = std::exchange(pendingDelivery_, {});
    pendingBytes_ = 0;
    return writer_->Post(std::move(job));
}

void HistoryStore::Submit() {
    if (!writer_ || (pendingLines_.empty() && pendingDelivery_.empty())) return;
    PostQueued();
}

void HistoryStore::Retry() {
    if (writer_) PostQueued();
}

HistoryStatus HistoryStore::Flush() {
    if (!writer_ || PendingCount() == 0) return {};
    // An empty batch still tries again what failed before.
    return writer_->Wait(PostQueued()).status;
}

HistoryResult<std::vector<StoredLine>> HistoryStore::ReadLines(sqlite3_stmt* statement) {
    HistoryResult<std::vector<StoredLine>> result;
    int code;
    while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
        StoredLine stored;
        stored.id = sqlite3_column_int64(statement, 0);
        HistoryLine& line = stored.line;
        line.time = sqlite3_column_int64(statement, 1);
        line.kind = static_cast<HistoryKind>(sqlite3_column_int(statement, 2));
        line.place = ColumnPlace(statement, 3);
        line.senderNick = ColumnBytes(statement, 6);
        line.senderAddress = ColumnBytes(statement, 7);
        line.markup = ColumnBytes(statement, 8);
        line.plainText = ColumnBytes(statement, 9);
        line.delivery = static_cast<Delivery>(sqlite3_column_int(statement, 10));
        line.delivered = sqlite3_column_int(statement, 11);
        line.recipients = sqlite3_column_int(statement, 12);
        result.value.push_back(std::move(stored));
    }
    if (code != SQLITE_DONE) {
        result.value.clear();
        result.status = Fault(code);
    }
    return result;
}

HistoryResult<std::vector<StoredLine>> HistoryStore::LastLines(const HistoryPlace& place, int count) {
    Flush();
    if (count <= 0) return {};
    sqlite3_stmt* statement = statements_->lastLines.get();
    ResetOnExit reset(statement);
    BindPlace(statement, place);
    sqlite3_bind_int(statement, 4, count);
    HistoryResult<std::vector<StoredLine>> result = ReadLines(statement);
    std::reverse(result.value.begin(), result.value.end());
    return result;
}

HistoryResult<std::vector<HistoryPlace>> HistoryStore::RecentPrivatePlaces(int64_t sinceMillis, int limit) {
    Flush();
    HistoryResult<std::vector<HistoryPlace>> result;
    if (limit <= 0) return result;
    // Asked once at start-up: prepared here, not kept.
    sqlite3_stmt* prepared = nullptr;
    int code = sqlite3_prepare_v2(db_, history_sql::kRecentPrivatePlaces, -1, &prepared, nullptr);
    const Statement statement(prepared);
    if (code != SQLITE_OK) {
        result.status = Fault(code);
        return result;
    }
    sqlite3_bind_int64(prepared, 1, sinceMillis);
    sqlite3_bind_int(prepared, 2, limit);
    while ((code = sqlite3_step(prepared)) == SQLITE_ROW)
        result.value.push_back(HistoryPlace::Private(ColumnBytes(prepared, 0), ColumnBytes(prepared, 1)));
    if (code != SQLITE_DONE) {
        result.value.clear();
        result.status = Fault(code);
    }
    return result;
}

HistoryResult<std::vector<StoredLine>> HistoryStore::LinesAround(int64_t id, int before, int after) {
    Flush();
    HistoryResult<std::vector<StoredLine>> result;
    HistoryPlace place;
    {
        sqlite3_stmt* statement = statements_->linePlace.get();
        ResetOnExit reset(statement);
        sqlite3_bind_int64(statement, 1, id);
        const int code = sqlite3_step(statement);
        if (code == SQLITE_DONE) return result;
        if (code != SQLITE_ROW) {
            result.status = Fault(code);
            return result;
        }
        place = ColumnPlace(statement, 0);
    }
    {
        sqlite3_stmt* statement = statements_->linesUpTo.get();
        ResetOnExit reset(statement);
        BindPlace(statement, place);
        sqlite3_bind_int64(statement, 4, id);
        sqlite3_bind_int64(statement, 5, static_cast<int64_t>(std::max(before, 0)) + 1);
        result = ReadLines(statement);
        if (!result.Ok()) return result;
        std::reverse(result.value.begin(), result.value.end());
    }
    if (after > 0) {
        sqlite3_stmt* statement = statements_->linesAfter.get();
        ResetOnExit reset(statement);
        BindPlace(statement, place);
        sqlite3_bind_int64(statement, 4, id);
        sqlite3_bind_int(statement, 5, after);
        HistoryResult<std::vector<StoredLine>> later = ReadLines(statement);
        if (!later.Ok()) return later;
        for (StoredLine& line : later.value) result.value.push_back(std::move(line));
    }
    return result;
}

HistoryResult<std::vector<SearchHit>> HistoryStore::Search(std::string_view userText, int limit, int64_t beforeId) {
    Flush();
    HistoryResult<std::vector<SearchHit>> result;
    const std::string query = FtsQueryFromUserText(userText);
    if (query.empty() || limit <= 0) return result;
    sqlite3_stmt* statement = statements_->search.get();
    ResetOnExit reset(statement);
    BindText(statement, 1, query);
    sqlite3_bind_int(statement, 2, limit);
    sqlite3_bind_int64(statement, 3, beforeId > 0 ? beforeId : INT64_MAX);
    int code;
    while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
        SearchHit hit;
        hit.id = sqlite3_column_int64(statement, 0);
        hit.time = sqlite3_column_int64(statement, 1);
        hit.kind = static_cast<HistoryKind>(sqlite3_column_int(statement, 2));
        hit.place = ColumnPlace(statement, 3);
        hit.senderNick = ColumnBytes(statement, 6);
        hit.senderAddress = ColumnBytes(statement, 7);
        TakeMarks(ColumnBytes(statement, 8), hit);
        result.value.push_back(std::move(hit));
    }
    if (code != SQLITE_DONE) {
        result.value.clear();
        result.status = Fault(code);
    }
    return result;
}

HistoryResult<int64_t> HistoryStore::CountMatches(std::string_view userText) {
    Flush();
    HistoryResult<int64_t> result;
    const std::string query = FtsQueryFromUserText(userText);
    if (query.empty()) return result;
    sqlite3_stmt* statement = statements_->countMatches.get();
    ResetOnExit reset(statement);
    BindText(statement, 1, query);
    const int code = sqlite3_step(statement);
    if (code == SQLITE_ROW) result.value = sqlite3_column_int64(statement, 0);
    else result.status = Fault(code);
    return result;
}

HistoryResult<int64_t> HistoryStore::PruneOlderThan(int days, int64_t nowLocalMillis) {
    HistoryResult<int64_t> result;
    if (days <= 0) return result;
    Submit();
    Writer::Job job;
    job.task = Writer::Task::Prune;
    job.before = nowLocalMillis - days * kMillisPerDay;
    Writer::Outcome outcome = writer_->Wait(writer_->Post(std::move(job)));
    result.status = std::move(outcome.status);
    result.value = outcome.count;
    return result;
}

HistoryStatus HistoryStore::Clear() {
    pendingLines_.clear();
    pendingBytes_ = 0;
    pendingDelivery_.clear();
    Writer::Job job;
    job.task = Writer::Task::Clear;
    return writer_->Wait(writer_->Post(std::move(job))).status;
}

} // namespace kelvo
