#pragma once
// The settings dialog's page of neighbours: the addresses and subnets
// beyond a router that Kelvo also talks to. Each entry is checked as it is
// added (chat/NeighbourList.h); one that fails says why and stays out of
// the list. An entry chat.ini holds that fails the check shows in red with
// the reason, and is not used. A change reaches the session at once and
// chat.ini with the dialog's save.

#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kelvo {

struct WindowParts;

class NeighboursPage : public QWidget {
    Q_OBJECT

public:
    NeighboursPage(WindowParts& parts, QWidget* parent);

    // Fills the list from the settings (the dialog is shown).
    void Show();
    // The texts of the catalogue in force.
    void ApplyTexts();
    QString Title() const;

    // What the user does, for tests and the buttons alike. False, with
    // the reason shown, when the entry is not usable.
    bool AddEntry(const QString& text);
    void RemoveEntry(int row);

private:
    void Apply();

    WindowParts& parts_;
    QLabel* intro_;
    QListWidget* list_;
    QLineEdit* entry_;
    QPushButton* add_;
    QPushButton* remove_;
    QLabel* verdict_;
};

} // namespace kelvo
