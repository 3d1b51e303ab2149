#include "ui/DialogButtonTexts.h"

#include <cstring>

#include "chat/MessageCatalogue.h"
#include "platform/cp1251_qt.h"

namespace kelvo {
namespace {

// Qt's texts of the buttons, by the context Qt looks them up in, and the
// catalogue key that replaces each.
struct ButtonText {
    const char* context;
    const char* qtText;
    const char* key;
};

constexpr ButtonText kButtonTexts[] = {
    {"QPlatformTheme", "OK", "ButtonOK"},
    {"QPlatformTheme", "Cancel", "ButtonCancel"},
    {"QPlatformTheme", "&Yes", "ButtonYes"},
    {"QPlatformTheme", "&No", "ButtonNo"},
    {"QPlatformTheme", "Open", "ButtonOpen"},
    // The GNOME desktop spells two of them its own way.
    {"QGnomeTheme", "&OK", "ButtonOK"},
    {"QGnomeTheme", "&Cancel", "ButtonCancel"},
    // The file chooser names its accept button itself.
    {"QFileDialog", "&Open", "ButtonOpen"},
};

} // namespace

DialogButtonTexts::DialogButtonTexts(const MessageCatalogue& catalogue, QObject* parent)
    : QTranslator(parent), catalogue_(catalogue) {}

QString DialogButtonTexts::translate(const char* context, const char* sourceText, const char*, int) const {
    if (!context || !sourceText) return {};
    for (const ButtonText& button : kButtonTexts) {
        if (std::strcmp(context, button.context) != 0 || std::strcmp(sourceText, button.qtText) != 0) continue;
        if (!catalogue_.Has(button.key)) return {};
        return FromCp1251(catalogue_.Text(button.key));
    }
    return {};
}

} // namespace kelvo
