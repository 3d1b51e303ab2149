#pragma once
// Names for received files. The sender's name is never trusted as a path:
// it becomes one plain name in the receiver's folder, and an existing file
// is never overwritten.

#include <QString>

namespace kelvo {

// The longest name given, in UTF-8 bytes: room is left within the file
// system's 255 for " (9999)" and ".part".
inline constexpr int kMaxSafeNameBytes = 200;

// A plain file name from the sender's: path separators and control
// characters become "_", invisible format characters (writing direction
// and the like) are dropped, blanks at either end and leading dots go,
// a name longer than kMaxSafeNameBytes is shortened keeping its extension;
// what is left empty (or "." or "..") becomes "file".
QString SafeFileName(const QString& senderName);

// The name with " (n)" before its extension: "report (1).pdf"; n = 0 is
// the name itself.
QString NumberedFileName(const QString& name, int n);

// The first of name, "name (1).ext", "name (2).ext" ... that does not exist
// in the folder, as a path; empty when none up to 9999 is free.
QString FreeFilePath(const QString& folder, const QString& name);

// Gives the file at `from` the path `to` when nothing is there yet, not
// even a dangling link (a link is never written through), and never by
// copying: false (errno set) when `to` is taken or the move cannot be made
// as one step on that file system.
bool MoveWithoutReplacing(const QString& from, const QString& to);

} // namespace kelvo
