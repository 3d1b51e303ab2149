/*
 * Fills a menu with one item per console snippet; choosing an item passes its text to the caller's
 * insert function.
 */
#include "ui/ConsoleSnippetsMenu.h"

#include <QAction>
#include <QMenu>

#include "chat/ConsoleCommands.h"

namespace kelvo {

void FillConsoleSnippets(QMenu& menu, const QIcon& icon, const std::function<void(const std::string&)>& insert) {
    // Without this a second call would list the snippets twice.
    menu.clear();
    for (const char* snippet : ConsoleCommands::kSnippets) {
        QAction* item = menu.addAction(icon, QString::fromLatin1(snippet));
        const std::string text = snippet;
        QObject::connect(item, &QAction::triggered, &menu, [insert, text] { insert(text); });
    }
}

} // namespace kelvo
