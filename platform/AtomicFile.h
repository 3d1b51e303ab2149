#pragma once
// Whole-file reads and whole-file replacement that a crash cannot leave half
// done. A replacement writes a temporary file in the file's folder, flushes
// it to disk, renames it over the old file and flushes the folder, so a crash
// or a kill at any moment leaves either the old file or the new one, never
// part of one.
//
// The rights on the file are the user's word on it:
//   - a symbolic link is written through: the file it names is replaced (or
//     created), and the link stays a link;
//   - a file the user may not write is not written, even where the folder
//     would let a rename replace it; a file with no write permission for
//     anyone (a read-only file) is not written even by root;
//   - a file the user may write in a folder the user may not write, or one
//     whose owner a replacement could not keep, is rewritten in place.

#include <string>
#include <cstdint>
#include <string_view>

namespace kelvo {

enum class FileRead { Loaded, Missing, Unreadable };

// Missing: no such file (out is empty). Unreadable: it exists but could not be
// read (a folder, no permission, an I/O error) or holds more than maxBytes.
FileRead ReadWholeFile(const std::string& path, std::string& out, std::size_t maxBytes = SIZE_MAX);

// Who may read the file once written.
enum class FileAccess {
    // A new file gets mode 0644; a replaced one keeps its mode.
    Shared,
    // Readable and writable by its owner only: a new file gets mode 0600, a
    // replaced one loses what its mode gives the group and others (a
    // stricter mode stays as it is). No byte is in the file before its mode
    // is set.
    OwnerOnly,
};

// False when the file was not written: refused as above, or any step failed;
// the old file is then untouched and no temporary file is left behind. A
// replaced file keeps its owner.
bool ReplaceWholeFile(const std::string& path, std::string_view bytes, FileAccess access = FileAccess::Shared);

} // namespace kelvo
