#include "ui/KeyboardAccess.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QShortcut>
#include <QToolButton>

#include <functional>

#include "ui/CaptionApplier.h"
#include "ui/CaptionKeys.h"
#include "ui/TabRowBar.h"
#include "ui/WindowParts.h"
#include "ui_MainWindow.h"

namespace kelvo {

namespace {

void OnKey(QWidget& window, QWidget& target, const QKeySequence& key, std::function<void()> action) {
    auto* shortcut = new QShortcut(key, &window);
    QObject::connect(shortcut, &QShortcut::activated, &window, std::move(action));
    SetOwnKey(target, key);
}

// The focus as a click or Tab would give it: a shortcut reason, so the
// nick box selects its text and typing replaces it.
void FocusOnKey(QWidget& window, QWidget& target, const QKeySequence& key) {
    OnKey(window, target, key, [&target] { target.setFocus(Qt::ShortcutFocusReason); });
}

// Esc in a part reached by its key goes back to writing.
class EscapeToComposer : public QObject {
public:
    EscapeToComposer(QWidget& part, QWidget& composer) : QObject(&part), composer_(composer) {
        part.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
            static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
            composer_.setFocus(Qt::ShortcutFocusReason);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& composer_;
};

} // namespace

void WireKeyboardAccess(Ui::MainWindow& ui, QWidget& window, WindowParts& parts) {
    // Also from within the box: all of its text, so what is typed replaces it.
    OnKey(window, *ui.NickBox, kNickBoxKey, [box = ui.NickBox] {
        box->setFocus(Qt::ShortcutFocusReason);
        box->lineEdit()->selectAll();
    });
    FocusOnKey(window, *ui.UserList, kUserListKey);
    FocusOnKey(window, *ui.ChannelTabBar, kChannelRowKey);
    for (QWidget* part : {static_cast<QWidget*>(ui.NickBox), static_cast<QWidget*>(ui.UserList),
                          static_cast<QWidget*>(ui.ChannelTabBar)})
        new EscapeToComposer(*part, *ui.ComposerEdit);
    OnKey(window, *ui.SettingsButton, kSettingsKey, [button = ui.SettingsButton] { button->click(); });
    ApplyCaptions(window, parts.Captions, kMainWindowSection);
}

} // namespace kelvo
