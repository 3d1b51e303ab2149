#pragma once
// The captions of the windows from the language file: one section per window,
// named after its class ("TForm1" the main window, "TForm2" the settings
// dialog); each line is a component name = its caption. A component that the
// file does not name keeps the caption it was built with.

#include <string>
#include <string_view>
#include <vector>

#include "platform/IniDocument.h"

namespace kelvo {

class WindowCaptions {
public:
    WindowCaptions() = default;
    explicit WindowCaptions(IniDocument languageFile) : file_(std::move(languageFile)) {}

    // Every component = caption line of the window, in file order.
    std::vector<IniKeyValue> Captions(std::string_view window) const;
    std::string Caption(std::string_view window, std::string_view component, std::string_view fallback) const;

private:
    IniDocument file_;
};

} // namespace kelvo
