#pragma once
// CompleteNick, the composer's Tab: the word before the caret is
// completed to the caption of a user-list entry that begins with it
// (letter case ignored), and that entry is selected.

#include <optional>
#include <string>
#include <string_view>

#include <QString>

namespace kelvo {

class UserListModel;

// Where the word before the caret begins in the composer's plain text:
// just after the last blank or line break before the caret, else 0.
int CompletionWordStart(const QString& text, int caret);

// The caption to put in place of `word` (Windows-1251), or none. With
// nothing selected the first entry from the top that matches is taken.
// With an entry s selected the search starts at s, wraps to the top, and
// s is deselected whether or not anything matched. The entry found is
// selected (other selected entries stay selected).
//
// The caller deletes the word, inserts the caption in the colour 888866
// (red-green-blue) with the caret after it, and gives back the typing
// colour it had.
std::optional<std::string> CompleteNick(UserListModel& users, std::string_view word);

} // namespace kelvo
