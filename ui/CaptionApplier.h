#pragma once
// Puts a window's captions from the language file on its components, found
// by object name: "Name=text" sets a button's, action's or label's text,
// "Name.Hint=text" its tool tip. Names the window does not have are skipped;
// components the file does not name keep what they were built with.

#include <string_view>

class QWidget;

namespace kelvo {

class WindowCaptions;

// Returns how many captions found their component.
int ApplyCaptions(QWidget& window, const WindowCaptions& captions, std::string_view section);

} // namespace kelvo
