#pragma once
// An INI file on disk: read once when opened, and every change written back
// at once as one replacement of the whole file (see AtomicFile.h: crash-safe,
// through symbolic links, never over a file the user may not write), and
// readable by its owner alone: settings hold what the user typed. The
// single-key writers change one key per write; the save operations and the
// phases of `update` group many keys into one replacement through Change().
//
// A file that exists but cannot be read is never overwritten: every write on
// it fails, so settings the program could not see are not lost. A file of
// more than kMaxBytes counts as one that cannot be read: settings files are
// a few kilobytes, and a huge one would cost many times its size in memory.

#include <functional>
#include <string>
#include <string_view>

#include "platform/AtomicFile.h"
#include "platform/IniDocument.h"

namespace kelvo {

class IniFile {
public:
    static constexpr std::size_t kMaxBytes = 4 * 1024 * 1024;

    explicit IniFile(std::string path, IniDocument::Comments comments = IniDocument::Comments::None);

    const std::string& Path() const { return path_; }
    const IniDocument& Document() const { return doc_; }
    FileRead State() const { return state_; }

    // One replacement of the file each; false when the file was not written
    // (names refused, file unreadable, disk failure). Erasing a section or
    // deleting a key that is not there writes nothing and succeeds.
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    bool EraseSection(std::string_view section);
    bool DeleteKey(std::string_view section, std::string_view key);

    // Applies a group of changes to a copy of the document and writes it in one
    // replacement; the document keeps the changes only when the write succeeded.
    bool Change(const std::function<void(IniDocument&)>& change);

private:
    bool Store(IniDocument next);

    std::string path_;
    IniDocument doc_;
    FileRead state_ = FileRead::Missing;
};

} // namespace kelvo
