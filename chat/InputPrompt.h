#pragma once
// A question the window asks in an input box: the chat logic says what to
// ask and what a cancel means; the window only shows the box. Texts are
// Windows-1251.

#include <functional>
#include <optional>
#include <string>

namespace kelvo {

struct InputPrompt {
    std::string Caption;
    std::string Prompt;
    std::string Initial;
    bool operator==(const InputPrompt&) const = default;
};

// The answer, or nothing when the user cancelled.
using AskText = std::function<std::optional<std::string>(const InputPrompt&)>;

} // namespace kelvo
