/*
 * Wraps Qt's modal text dialog in a callable that can be handed to code knowing nothing of
 * widgets.
 */
#include "ui/InputBox.h"

#include <QInputDialog>

#include "platform/cp1251_qt.h"

namespace kelvo {

AskText InputBoxOver(QWidget& widget) {
    return [&widget](const InputPrompt& prompt) -> std::optional<std::string> {
        bool ok = false;
        const QString answer = QInputDialog::getText(widget.window(), FromCp1251(prompt.Caption),
                                                     FromCp1251(prompt.Prompt), QLineEdit::Normal,
                                                     FromCp1251(prompt.Initial), &ok);
        // Cancel gives nullopt, while OK on an empty field gives an empty string.
        if (!ok) return std::nullopt;
        return ToCp1251(answer);
    };
}

} // namespace kelvo
