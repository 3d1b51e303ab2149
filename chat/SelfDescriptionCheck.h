#pragma once
// The settings dialog's self-description memo: when the user leaves it (or
// the dialog) with a text other than the self-description, the dialog asks
// "Сохранить изменения?" (as title and question, Yes and No). Yes: the
// self-description becomes the memo's text. No: the memo shows the
// self-description again.

#include <functional>
#include <string>
#include <string_view>

namespace kelvo {

// A fixed text of the dialog, in UTF-8 for the message box.
inline constexpr std::string_view kSaveChangesQuestion = "Сохранить изменения?";

enum class MemoOutcome {
    Same,      // nothing to ask
    Kept,      // Yes: the self-description took the memo's text
    Restored,  // No: the memo shows the self-description again
};

// memoText and selfDescription in Windows-1251; the memo's line breaks, of
// any kind, count as the CR LF the self-description holds. askSave: the
// question, true for Yes.
MemoOutcome CheckSelfDescription(std::string_view memoText, std::string& selfDescription,
                                 const std::function<bool()>& askSave);

} // namespace kelvo
