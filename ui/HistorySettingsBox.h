#pragma once
// The settings dialog's box of the conversation history: keep it or not
// (on by default), how many days to keep (0 = for ever; older lines go at
// the next start-up), the largest size of the file (1 GB by default; the
// oldest lines leave first, from the next start-up on; its tip says so and
// what the disk keeps free) and "Clear history", after a question, which
// clears the texts the composer recalls as well. The choices go
// into the window's settings, which the dialog's save writes to chat.ini.

#include <QGroupBox>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace kelvo {

struct WindowParts;

class HistorySettingsBox : public QGroupBox {
    Q_OBJECT

public:
    HistorySettingsBox(WindowParts& parts, QWidget* parent);

    // Fills the box from the settings (the dialog is shown).
    void Show();
    // The texts of the catalogue in force.
    void ApplyTexts();
    // Asks before clearing; true to clear. Tests answer it themselves.
    std::function<bool()> AskClear;

private:
    WindowParts& parts_;
    QCheckBox* keep_;
    QLabel* daysLabel_;
    QSpinBox* days_;
    QLabel* sizeLabel_;
    QSpinBox* size_;
    QPushButton* clear_;
    bool filling_ = false;
};

} // namespace kelvo
