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
// - Own sent messages are kept as Sent and become Delivered when their
//   confirmation comes: the oldest unconfirmed message to that address
//   (a message to all: the newest one to all).
// - A file that is no database is moved aside ("history.sqlite.broken-"
//   and the time) and a fresh one started, with a red console line; any
//   other fault (a read-only folder, a full disk, a file of a newer Kelvo)
//   stops the history for this run with one console line. A commit that
//   fails on the writer's thread is posted to the window's thread and
//   stops the history there, alike.
// Texts are the program's Windows-1251 markup; the store gets them as they
// are, with a UTF-8 plain form for search.

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chat/Settings.h"
#include "history/HistoryStore.h"

namespace kelvo {

class MessageCatalogue;

// The plain text of a markup line in UTF-8: colour markers and nick-link
// markers left out, line ends as blanks.
std::string PlainTextOfMarkup(std::string_view markup);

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

    // Opens the file at `path` when the settings keep history and prunes
    // lines older than the days kept. An empty path keeps nothing.
    void Start(const std::string& path, const HistorySettings& settings);
    // Turning keeping on opens the file again; off writes what is queued
    // and closes it. The days apply at the next start-up.
    void SetKeep(bool keep);
    bool Recording() const { return store_ != nullptr; }
    const std::string& Path() const { return path_; }

    // Queues a shown line (no effect while not recording); its id or 0.
    int64_t Record(HistoryKind kind, const HistoryPlace& place, const std::string& senderNick,
                   const std::string& senderAddress, const std::string& markup);
    // An own message that left: recorded as Sent, to be confirmed later.
    void RecordSent(HistoryKind kind, const HistoryPlace& place, const std::string& ownNick,
                    const std::string& markup);
    // A delivery confirmation from `address` of a datagram of `code`.
    void Confirmed(const std::string& address, std::uint16_t code);

    // Hands what is queued to the writer now (the pass's timer does it
    // otherwise); it does not wait for the commit.
    void FlushNow();

    // Reads; empty while not recording or when the read fails.
    std::vector<StoredLine> LastLines(const HistoryPlace& place, int count);
    std::vector<StoredLine> LinesAround(int64_t id, int before, int after);
    std::vector<SearchHit> Search(const std::string& utf8Text, int limit);
    // Removes every line; false when the store is not open or failed.
    bool Clear();

private:
    bool Open();
    void Stop(const HistoryStatus& status);
    void Flushed(const HistoryStatus& status);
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
    // Unconfirmed own messages: by address, oldest first; to all, the newest.
    std::map<std::string, std::deque<int64_t>> awaiting_;
    int64_t awaitingAll_ = 0;
    bool stoppedOnce_ = false;
};

} // namespace kelvo
