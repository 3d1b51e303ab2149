#include "history/HistoryStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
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

} // namespace

// Copies the log into the database on a thread of its own, through a
// connection of its own, whenever the writer asks.
class HistoryStore::Checkpointer {
public:
    explicit Checkpointer(std::string path) : path_(std::move(path)) {}
    ~Checkpointer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
    }
    // False when no thread could be had.
    bool Start() {
        try {
            thread_ = std::thread([this] { Run(); });
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }
    void Request() {
        {
            std::lock_guard lock(mutex_);
            requested_ = true;
        }
        wake_.notify_one();
    }
    HistoryStatus TakeFault() {
        std::lock_guard lock(mutex_);
        return std::exchange(fault_, HistoryStatus{});
    }
    uint64_t Done() const { return done_.load(); }

private:
    void Run() {
        sqlite3* db = nullptr;
        const int opened = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_busy_timeout(db, kBusyWaitMs);
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return requested_ || stopping_; });
            if (stopping_) break;
            requested_ = false;
            lock.unlock();
            int code = opened;
            if (code == SQLITE_OK) code = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            const int lastErrno = errno;
            lock.lock();
            if (code == SQLITE_OK) {
                ++done_;
            } else if ((code & 0xff) != SQLITE_BUSY && fault_.Ok()) {
                fault_.fault = FaultOfCode(code, lastErrno);
                if (fault_.fault == HistoryFault::None) fault_.fault = HistoryFault::Io;
                fault_.detail = std::string("copying the log: ") + (db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
            }
        }
        lock.unlock();
        sqlite3_close_v2(db);
    }

    const std::string path_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool requested_ = false;
    bool stopping_ = false;
    HistoryStatus fault_;
    std::atomic<uint64_t> done_{0};
    std::thread thread_;
};

struct HistoryStore::Statements {
    Statement insert;
    Statement setDelivery;
    Statement lastLines;
    Statement linePlace;
    Statement linesUpTo;
    Statement linesAfter;
    Statement search;
    Statement prune;
};

HistoryStore::HistoryStore(sqlite3* db) : db_(db), statements_(std::make_unique<Statements>()) {}

HistoryStore::~HistoryStore() {
    Flush();
    checkpointer_.reset();
    statements_.reset();
    sqlite3_close_v2(db_);
}

HistoryStatus HistoryStore::Fault(int code, int lastErrno) const {
    HistoryStatus status;
    // SQLite keeps the system's error of a failed open, but not always of
    // a failed write (a file size limit, for one): errno, read right after
    // the call that failed, still holds it. Only I/O failures consult it.
    int systemError = 0;
    if ((code & 0xff) == SQLITE_IOERR || (code & 0xff) == SQLITE_CANTOPEN) {
        systemError = db_ ? sqlite3_system_errno(db_) : 0;
        if (systemError == 0) systemError = lastErrno;
    }
    status.fault = FaultOfCode(code, systemError);
    if (status.fault == HistoryFault::None) status.fault = HistoryFault::Io;
    status.detail = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
    if (systemError != 0) status.detail += std::string(" (") + std::strerror(systemError) + ")";
    return status;
}

HistoryStatus HistoryStore::Run(const char* sql) {
    const int code = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    return code == SQLITE_OK ? HistoryStatus{} : Fault(code);
}

HistoryStatus HistoryStore::Prepare() {
    const std::pair<Statement*, const char*> all[] = {
        {&statements_->insert, history_sql::kInsertLine},
        {&statements_->setDelivery, history_sql::kSetDelivery},
        {&statements_->lastLines, history_sql::kLastLines},
        {&statements_->linePlace, history_sql::kLinePlace},
        {&statements_->linesUpTo, history_sql::kLinesUpTo},
        {&statements_->linesAfter, history_sql::kLinesAfter},
        {&statements_->search, history_sql::kSearch},
        {&statements_->prune, history_sql::kPrune},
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

HistoryResult<std::unique_ptr<HistoryStore>> HistoryStore::Open(const std::string& path) {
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
    if (result.status = store->Run(("PRAGMA synchronous=NORMAL; PRAGMA secure_delete=ON; PRAGMA journal_size_limit=" +
                                    std::to_string(kLogLimitBytes))
                                       .c_str()); !result.Ok())
        return result;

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
    // Checkpoints leave the window's thread for the store's own; without a
    // thread, SQLite makes them in the commits again.
    store->checkpointer_ = std::make_unique<Checkpointer>(path);
    if (store->checkpointer_->Start()) {
        sqlite3_wal_hook(db, &HistoryStore::LogGrew, store.get());
    } else {
        store->checkpointer_.reset();
        sqlite3_wal_autocheckpoint(db, kCheckpointPages);
    }
    result.value = std::move(store);
    return result;
}

int HistoryStore::LogGrew(void* store, sqlite3*, const char*, int pages) {
    if (pages >= kCheckpointPages) static_cast<HistoryStore*>(store)->checkpointer_->Request();
    return SQLITE_OK;
}

uint64_t HistoryStore::CheckpointCount() const { return checkpointer_ ? checkpointer_->Done() : 0; }

int64_t HistoryStore::Append(HistoryLine line) {
    if (PendingCount() >= kMaxPending) {
        ++dropped_;
        return 0;
    }
    // The snippet's marks are these two characters: no text may hold them.
    std::erase_if(line.plainText, [](char c) { return c == '\x01' || c == '\x02'; });
    const int64_t id = nextId_++;
    pendingLines_.push_back({id, std::move(line)});
    return id;
}

void HistoryStore::SetDelivery(int64_t id, Delivery state) {
    if (id <= 0) return;
    // Still queued: change the queued line (ids rise along the queue).
    auto queued = std::lower_bound(pendingLines_.begin(), pendingLines_.end(), id,
                                   [](const StoredLine& line, int64_t wanted) { return line.id < wanted; });
    if (queued != pendingLines_.end() && queued->id == id) {
        queued->line.delivery = state;
        return;
    }
    if (PendingCount() >= kMaxPending) {
        ++dropped_;
        return;
    }
    pendingDelivery_.emplace_back(id, state);
}

HistoryStatus HistoryStore::Flush() {
    if (PendingCount() == 0) return {};
    HistoryStatus status = Run("BEGIN IMMEDIATE");
    if (!status.Ok()) return status;

    auto fail = [&](int code) {
        HistoryStatus failed = Fault(code);
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return failed;
    };
    sqlite3_stmt* insert = statements_->insert.get();
    for (const StoredLine& stored : pendingLines_) {
        ResetOnExit reset(insert);
        const HistoryLine& line = stored.line;
        sqlite3_bind_int64(insert, 1, stored.id);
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
        if (const int code = sqlite3_step(insert); code != SQLITE_DONE) return fail(code);
    }
    sqlite3_stmt* setDelivery = statements_->setDelivery.get();
    for (const auto& [id, state] : pendingDelivery_) {
        ResetOnExit reset(setDelivery);
        sqlite3_bind_int64(setDelivery, 1, id);
        sqlite3_bind_int(setDelivery, 2, static_cast<int>(state));
        if (const int code = sqlite3_step(setDelivery); code != SQLITE_DONE) return fail(code);
    }
    if (const int code = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr); code != SQLITE_OK) return fail(code);
    pendingLines_.clear();
    pendingDelivery_.clear();
    return checkpointer_ ? checkpointer_->TakeFault() : HistoryStatus{};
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

HistoryResult<std::vector<SearchHit>> HistoryStore::Search(std::string_view userText, int limit) {
    Flush();
    HistoryResult<std::vector<SearchHit>> result;
    const std::string query = FtsQueryFromUserText(userText);
    if (query.empty() || limit <= 0) return result;
    sqlite3_stmt* statement = statements_->search.get();
    ResetOnExit reset(statement);
    BindText(statement, 1, query);
    sqlite3_bind_int(statement, 2, limit);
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

HistoryResult<int64_t> HistoryStore::PruneOlderThan(int days, int64_t nowLocalMillis) {
    Flush();
    HistoryResult<int64_t> result;
    if (days <= 0) return result;
    sqlite3_stmt* statement = statements_->prune.get();
    ResetOnExit reset(statement);
    sqlite3_bind_int64(statement, 1, nowLocalMillis - days * kMillisPerDay);
    const int code = sqlite3_step(statement);
    if (code != SQLITE_DONE) {
        result.status = Fault(code);
        return result;
    }
    result.value = sqlite3_changes64(db_);
    return result;
}

HistoryStatus HistoryStore::Clear() {
    pendingLines_.clear();
    pendingDelivery_.clear();
    // The tables are made anew from the schema steps (faster than deleting
    // row by row through the index triggers); secure_delete zeroes the
    // freed pages, VACUUM and the truncating checkpoint leave no old page
    // in the file or its log.
    HistoryStatus status = Run("BEGIN IMMEDIATE");
    if (!status.Ok()) return status;
    status = Run("DROP TABLE lines_text; DROP TABLE lines");
    for (const history_sql::SchemaStep& step : history_sql::kSchemaSteps)
        if (status.Ok()) status = Run(step.sql);
    if (status.Ok()) status = Run("COMMIT");
    if (!status.Ok()) {
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return status;
    }
    if (status = Run("VACUUM"); !status.Ok()) return status;
    // The store's thread may be copying the log just now: wait it out.
    int code = SQLITE_BUSY;
    for (int attempt = 0; attempt < 25 && (code & 0xff) == SQLITE_BUSY; ++attempt)
        code = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    return code == SQLITE_OK ? HistoryStatus{} : Fault(code);
}

} // namespace kelvo
