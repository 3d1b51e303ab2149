/*
 * Compares the memo with line breaks already brought to CR LF, so a difference in break style
 * alone asks nothing; without askSave the self-description stays unchanged.
 */
#include "chat/SelfDescriptionCheck.h"

#include "chat/SettingsValues.h"

namespace kelvo {

MemoOutcome CheckSelfDescription(std::string_view memoText, std::string& selfDescription,
                                 const std::function<bool()>& askSave) {
    std::string memo = ReplaceLineBreaks(memoText, "\r\n");
    if (memo == selfDescription) return MemoOutcome::Same;
    if (askSave && askSave()) {
        selfDescription = std::move(memo);
        return MemoOutcome::Kept;
    }
    return MemoOutcome::Restored;
}

} // namespace kelvo
