#pragma once
// The settings dialog: edits what the main window holds (sounds
// per status mode, colour, nick links, autostart, notices, messages to all,
// the self-description, the program rules, the bells, the language, the
// neighbours beyond a router) and
// has the window save it all when it loses the activation. The rules of
// each control are in chat/ (SoundGrid, StatusRulesEdit, BellListEdit,
// SelfDescriptionCheck, SettingsDialogSave); this class connects them.

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "chat/InputPrompt.h"
#include "chat/SoundGrid.h"
#include "platform/IniDocument.h"

class QMenu;
class QTableWidget;

namespace Ui {
class Properties;
}

namespace kelvo {

struct WindowParts;
class MessageCatalogue;

// What a sound grid's key is for, in the catalogue's language ("A private
// message: sound (1/0)" for "on_message"); empty for a key the
// catalogue has no name for, which then shows as it is.
std::string SoundRowName(std::string_view key, const MessageCatalogue& texts);

class HistorySettingsBox;
class NeighboursPage;

class Properties : public QDialog {
    Q_OBJECT
public:
    Properties(QWidget& mainWindow, WindowParts& parts);
    ~Properties() override;

    // The choosers and questions; tests answer them themselves. File paths
    // in the file system's encoding; empty when cancelled.
    std::function<std::string()> ChooseProgram;
    std::function<std::string()> ChooseBell;
    AskText Ask;
    std::function<bool()> AskSaveChanges;

    // Puts a language file's captions on the program's windows and keeps
    // the choice.
    void ApplyLanguage(const std::string& fileName);
    QMenu& LanguageMenu() { return *languageMenu_; }
    const SoundGrid& Grid() const { return grid_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Wire();
    void ApplyCaptions();
    void ShowRows(QTableWidget& table, const std::vector<IniKeyValue>& rows);
    void ShowSoundRows();
    void NameSoundRows();
    std::vector<IniKeyValue> Rows(const QTableWidget& table) const;
    int SelectedRow(const QTableWidget& table) const;
    void SoundRowsEdited();
    void ModeChosen(int index);
    void CheckMemo();
    void Deactivated();
    void ShowColour();
    void FillLanguageMenu();

    QWidget& mainWindow_;
    WindowParts& parts_;
    std::unique_ptr<Ui::Properties> ui_;
    std::unique_ptr<QMenu> languageMenu_;
    HistorySettingsBox* history_ = nullptr;
    NeighboursPage* neighbours_ = nullptr;
    SoundGrid grid_;
    bool filling_ = false;
    bool deactivating_ = false;
};

} // namespace kelvo
