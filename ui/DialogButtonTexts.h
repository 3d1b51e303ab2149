#pragma once
// The standard buttons of every dialog the window opens (input boxes,
// questions, notes, the colour and file choosers) in the language of the
// language file: Qt asks its translators for the button texts, and this one
// answers from the message catalogue. A language file without these keys
// leaves Qt's own texts.

#include <QTranslator>

namespace kelvo {

class MessageCatalogue;

class DialogButtonTexts : public QTranslator {
public:
    // The catalogue is read at each lookup, so a language switched in the
    // settings dialog shows in the next dialog opened.
    explicit DialogButtonTexts(const MessageCatalogue& catalogue, QObject* parent = nullptr);

    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;

private:
    const MessageCatalogue& catalogue_;
};

} // namespace kelvo
