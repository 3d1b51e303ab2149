/*
 * Finds where the word before the caret starts and completes a word to a user's caption by prefix,
 * ignoring letter case. The user list's selection marks the match and is also where the next
 * search begins.
 */
#include "chat/NickCompletion.h"

#include <algorithm>

#include "chat/UserListModel.h"
#include "platform/cp1251.h"

namespace kelvo {

namespace {

// A word never runs across a line: the control's paragraph separator and
// line breaks end it as a blank does.
bool EndsWord(QChar c) { return c.unicode() <= ' ' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator; }

} // namespace

int CompletionWordStart(const QString& text, int caret) {
    caret = std::min<int>(caret, static_cast<int>(text.size()));
    for (int i = caret - 1; i >= 0; --i)
        if (EndsWord(text[i])) return i + 1;
    return 0;
}

std::optional<std::string> CompleteNick(UserListModel& users, std::string_view word) {
    const int n = users.Count();
    const int s = users.FirstSelected();
    int found = -1;
    if (s < 0) {
        for (int i = 0; i < n && found < 0; ++i)
            if (Cp1251StartsWithNoCase(users.At(i).Caption, word)) found = i;
    } else {
        // The search starts at the selected row itself and wraps round: with five rows and row 3
        // selected, it tries 3, 4, 0, 1, 2.
        for (int k = 0; k < n && found < 0; ++k) {
            const int i = (s + k) % n;
            if (Cp1251StartsWithNoCase(users.At(i).Caption, word)) found = i;
        }
        // The old selection is cleared even when nothing matches.
        users.SetSelected(s, false);
    }
    if (found < 0) return std::nullopt;
    users.SetSelected(found, true);
    return users.At(found).Caption;
}

} // namespace kelvo
