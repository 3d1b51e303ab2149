#include "ui/CaptionApplier.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QWidget>

#include "chat/WindowCaptions.h"
#include "platform/cp1251_qt.h"

namespace kelvo {

namespace {

constexpr std::string_view kHintSuffix = ".Hint";

bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

QObject* FindComponent(QWidget& window, const QString& name) {
    if (window.objectName() == name) return &window;
    return window.findChild<QObject*>(name);
}

bool SetHint(QObject& component, const QString& hint) {
    if (auto* widget = qobject_cast<QWidget*>(&component)) {
        widget->setToolTip(hint);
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

} // namespace

int ApplyCaptions(QWidget& window, const WindowCaptions& captions, std::string_view section) {
    int applied = 0;
    for (const auto& [key, value] : captions.Captions(section)) {
        const bool hint = EndsWith(key, kHintSuffix);
        const std::string name = hint ? key.substr(0, key.size() - kHintSuffix.size()) : key;
        QObject* component = FindComponent(window, QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
        if (!component) continue;
        const QString text = FromCp1251(value);
        if (hint ? SetHint(*component, text) : SetCaption(*component, text)) ++applied;
    }
    return applied;
}

} // namespace kelvo
