#pragma once
// The console button's drop-down (ConsoleMenu), made anew each time it
// opens: "/help", "/info " and "/about ", each put into the composer at
// its caret.

#include <functional>
#include <string>

class QIcon;
class QMenu;

namespace kelvo {

void FillConsoleSnippets(QMenu& menu, const QIcon& icon, const std::function<void(const std::string&)>& insert);

} // namespace kelvo
