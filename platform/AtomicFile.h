#pragma once
// Whole-file reads and crash-safe whole-file replacement. A replacement writes
// a temporary file in the same folder, flushes it to disk, renames it over the
// old file and flushes the folder, so a crash or a kill at any moment leaves
// either the old file or the new one, never part of one.

#include <string>
#include <string_view>

namespace kelvo {

enum class FileRead { Loaded, Missing, Unreadable };

// Missing: no such file (out is empty). Unreadable: it exists but could not be
// read (a folder, no permission, an I/O error).
FileRead ReadWholeFile(const std::string& path, std::string& out);

// False when any step fails; the old file is then untouched and no temporary
// file is left behind. A new file gets mode 0644; a replaced one keeps its mode.
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes);

} // namespace kelvo
