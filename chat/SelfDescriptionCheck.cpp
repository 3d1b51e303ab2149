#include "chat/SelfDescriptionCheck.h"

namespace kelvo {
namespace {

std::string WithCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

MemoOutcome CheckSelfDescription(std::string_view memoText, std::string& selfDescription,
                                 const std::function<bool()>& askSave) {
    std::string memo = WithCrLf(memoText);
    if (memo == selfDescription) return MemoOutcome::Same;
    if (askSave && askSave()) {
        selfDescription = std::move(memo);
        return MemoOutcome::Kept;
    }
    return MemoOutcome::Restored;
}

} // namespace kelvo
