/*
 * Writes the captions of one language file section onto a live window. The tail of a key picks the
 * setter, and the rest is looked up in the key table to get an object name, which is then searched
 * for in the window. A widget's own shortcut is kept on it as a dynamic property, so each later
 * pass can build the tip afresh from the new hint.
 */
#include "ui/CaptionApplier.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QWidget>

#include "chat/WindowCaptions.h"
#include "platform/cp1251_qt.h"
#include "ui/CaptionKeys.h"

namespace kelvo {

namespace {

constexpr std::string_view kHintSuffix = ".Hint";
constexpr std::string_view kAccessibleNameSuffix = ".AccessibleName";
// The dynamic property holding a component's own key (a QKeySequence).
constexpr const char* kOwnKeyProperty = "ownKey";

bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// findChild looks only at descendants, so the window itself is compared first. Searching for a
// QObject rather than a QWidget lets actions be found too.
QObject* FindComponent(QWidget& window, const QString& name) {
    if (window.objectName() == name) return &window;
    return window.findChild<QObject*>(name);
}

// The hint "Refresh" with the key F5 gives "Refresh (F5)", and an empty hint gives just "F5". A
// widget without the property yields an empty sequence and keeps the hint alone.
QString WithOwnKey(const QWidget& widget, const QString& hint) {
    const QKeySequence key = widget.property(kOwnKeyProperty).value<QKeySequence>();
    if (key.isEmpty()) return hint;
    const QString keyText = key.toString(QKeySequence::NativeText);
    return hint.isEmpty() ? keyText : hint + QStringLiteral(" (") + keyText + QLatin1Char(')');
}

bool SetHint(QObject& component, const QString& hint) {
    if (auto* widget = qobject_cast<QWidget*>(&component)) {
        widget->setToolTip(WithOwnKey(*widget, hint));
        return true;
    }
    if (auto* action = qobject_cast<QAction*>(&component)) {
        action->setToolTip(hint);
        return true;
    }
    return false;
}

bool SetCaption(QObject& component, const QString& text) {
    if (auto* action = qobject_cast<QAction*>(&component)) action->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(&component)) button->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(&component)) label->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(&component)) group->setTitle(text);
    else if (auto* menu = qobject_cast<QMenu*>(&component)) menu->setTitle(text);
    else return false;
    return true;
}

bool SetAccessibleName(QObject& component, const QString& name) {
    auto* widget = qobject_cast<QWidget*>(&component);
    if (!widget) return false;
    widget->setAccessibleName(name);
    return true;
}

std::string_view Suffix(std::string_view key) {
    for (std::string_view suffix : {kHintSuffix, kAccessibleNameSuffix})
        if (EndsWith(key, suffix)) return suffix;
    return {};
}

} // namespace

// The present tip is taken as the bare hint, so call this before a key has been added to it. The
// property is set first because WithOwnKey reads the key back from it.
void SetOwnKey(QWidget& component, const QKeySequence& key) {
    const QString hint = component.toolTip();
    component.setProperty(kOwnKeyProperty, QVariant::fromValue(key));
    component.setToolTip(WithOwnKey(component, hint));
}

int ApplyCaptions(QWidget& window, const WindowCaptions& captions, std::string_view section) {
    int applied = 0;
    for (const auto& [key, value] : captions.Captions(section)) {
        const std::string_view suffix = Suffix(key);
        // "ToolButton6.Hint" loses the 5 characters of ".Hint", and the table maps "ToolButton6"
        // to "TopicButton" in the main window. A tail Suffix does not know, such as ".Col1", stays
        // on the key, which then matches no entry and is skipped.
        const std::string_view fileKey = std::string_view(key).substr(0, key.size() - suffix.size());
        const std::string_view name = ObjectNameOfKey(section, fileKey);
        if (name.empty()) continue;
        QObject* component = FindComponent(window, QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
        if (!component) continue;
        const QString text = FromCp1251(value);
        const bool set = suffix == kHintSuffix             ? SetHint(*component, text)
                         : suffix == kAccessibleNameSuffix ? SetAccessibleName(*component, text)
                                                           : SetCaption(*component, text);
        if (set) ++applied;
    }
    return applied;
}

} // namespace kelvo
