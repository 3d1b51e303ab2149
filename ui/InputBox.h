#pragma once
// The window's input box: Qt's text input over a widget's window, its
// texts Windows-1251 both ways.

#include "chat/InputPrompt.h"

class QWidget;

namespace kelvo {

// An AskText that shows the box over `widget`'s window, which must outlive it.
AskText InputBoxOver(QWidget& widget);

} // namespace kelvo
