#pragma once
// Puts a window's captions from the language file on its components, each
// found through the table of caption keys (CaptionKeys.h): "Key=text" sets a
// button's, action's or label's text, "Key.Hint=text" its tool tip,
// "Key.AccessibleName=text" what a screen reader calls it. Keys the window
// has no component for are skipped; components
// the file does not name keep what they were built with. A component with a
// key of its own shows the key after its tip, also when the tips are put on
// again in another language.

#include <string_view>

class QKeySequence;
class QWidget;

namespace kelvo {

class WindowCaptions;

// Notes the component's own key and adds it to its tip now.
void SetOwnKey(QWidget& component, const QKeySequence& key);

// Returns how many captions found their component.
int ApplyCaptions(QWidget& window, const WindowCaptions& captions, std::string_view section);

} // namespace kelvo
