#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "chat/MessageCatalogue.h"
#include "ui/DialogButtonTexts.h"
#include "ui/ProgramMenu.h"
#include "ui/Properties.h"
#include "window_fixture.h"

namespace kelvo {
namespace {

using testing::WindowOnLan;

// The dialogs the window opens, opened the way a user opens them, with the
// desktop's autostart folder in the test's own folder (the settings dialog
// keeps it in step).
struct ButtonCase {
    const char* language;
    QStringList okCancel, yesNo, openCancel;  // sorted
    const char* saveQuestion;
};

void PrintTo(const ButtonCase& c, std::ostream* out) { *out << c.language; }

class DialogButtons : public ::testing::TestWithParam<ButtonCase>, public WindowOnLan {
protected:
    DialogButtons() {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        hadConfig = old != nullptr;
        if (old) oldConfig = old;
        setenv("XDG_CONFIG_HOME", folder.File("config").c_str(), 1);
    }
    ~DialogButtons() override {
        window.reset();
        if (hadConfig) setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
    }

    // Runs `open`, which shows a dialog and waits for it. While it waits, the
    // texts of its buttons are read (sorted, the order being the desktop's),
    // and the button with the text `press` is clicked, or else the dialog is
    // closed as by Escape.
    QStringList ButtonsOf(const std::function<void()>& open, const QString& press = {}) {
        QStringList texts;
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog == window->Parts().SettingsDialog) return;
            watch.stop();
            if (auto* box = qobject_cast<QMessageBox*>(dialog)) shownText = box->text();
            QPushButton* pressed = nullptr;
            for (const QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>())
                for (QAbstractButton* button : box->buttons()) {
                    if (!button->isVisible()) continue;
                    texts.push_back(button->text());
                    if (!press.isEmpty() && button->text() == press) pressed = qobject_cast<QPushButton*>(button);
                }
            if (pressed) pressed->click();
            else dialog->reject();
        });
        watch.start();
        open();
        watch.stop();
        texts.sort();
        return texts;
    }

    QString Text(const char* key) const { return FromCp1251(window->Parts().Catalogue.Text(key)); }

    QString shownText;  // a message box's question
    std::string oldConfig;
    bool hadConfig = false;
};

TEST_P(DialogButtons, every_dialog_of_the_window_has_its_buttons_in_the_language_files_words) {
    const ButtonCase& c = GetParam();
    WriteIni(std::string("[Main]\r\nMyName=ann\r\nLanguage=") + c.language + "\r\n");
    ASSERT_TRUE(Start());
    WindowParts& p = window->Parts();

    // The status menu's "do not disturb" asks for a description.
    EXPECT_EQ(ButtonsOf([&] {
                  QMenu& menu = *p.StatusMenu;
                  emit menu.aboutToShow();
                  for (QAction* action : menu.actions())
                      if (action->data().toChar() == QLatin1Char('4')) action->trigger();
                  QApplication::processEvents();  // the pick is queued behind the menu
              }),
              c.okCancel);
    // The program's questions, answered with the language's yes.
    bool yes = false;
    EXPECT_EQ(ButtonsOf([&] { yes = p.Program->AskYesNo("Kelvo", "?"); }, Text("ButtonYes")), c.yesNo);
    EXPECT_TRUE(yes);
    // The colour menu's other colour.
    EXPECT_EQ(ButtonsOf([&] {
                  emit p.ColourMenu->aboutToShow();
                  p.ColourMenu->actions().front()->trigger();
              }),
              c.okCancel);
    // The settings dialog's program chooser.
    Find<QToolButton>("SettingsButton")->click();
    ASSERT_NE(p.SettingsDialog, nullptr);
    auto* addProgram = p.SettingsDialog->findChild<QPushButton*>(QStringLiteral("AddProgramButton"));
    ASSERT_NE(addProgram, nullptr);
    EXPECT_EQ(ButtonsOf([&] { addProgram->click(); }), c.openCancel);
    // Its question about a changed self-description, words and buttons.
    auto& settings = *static_cast<Properties*>(p.SettingsDialog);
    EXPECT_EQ(ButtonsOf([&] { settings.AskSaveChanges(); }), c.yesNo);
    EXPECT_EQ(shownText, QString::fromUtf8(c.saveQuestion));
}

INSTANTIATE_TEST_SUITE_P(
    ShippedLanguages, DialogButtons,
    ::testing::Values(ButtonCase{"russian.lng", {"ОК", "Отмена"}, {"&Да", "&Нет"}, {"&Открыть", "Отмена"},
                                 "Сохранить изменения?"},
                      ButtonCase{"english.lng", {"Cancel", "OK"}, {"&No", "&Yes"}, {"&Open", "Cancel"}, "Save the changes?"}),
    [](const auto& info) { return std::string(info.param.language).substr(0, std::string(info.param.language).find('.')); });

// A language file from before the dialogs had their keys leaves Qt's own
// texts: nothing reads "ERROR".
TEST(DialogButtonTexts, answers_only_for_the_buttons_and_only_with_a_text_in_the_file) {
    const MessageCatalogue withKeys(IniDocument::Parse("[Project_Messages]\r\nButtonOK=\xce\xca\r\nButtonNo=&No way\r\n"));
    const DialogButtonTexts texts(withKeys);
    EXPECT_EQ(texts.translate("QPlatformTheme", "OK"), QString::fromUtf8("ОК"));
    EXPECT_EQ(texts.translate("QGnomeTheme", "&OK"), QString::fromUtf8("ОК"));
    EXPECT_EQ(texts.translate("QPlatformTheme", "&No"), QStringLiteral("&No way"));
    EXPECT_TRUE(texts.translate("QPlatformTheme", "Cancel").isNull());  // not in the file
    EXPECT_TRUE(texts.translate("QLineEdit", "OK").isNull());           // not a dialog button
    EXPECT_TRUE(texts.translate("QPlatformTheme", "Save").isNull());
    EXPECT_TRUE(texts.translate(nullptr, "OK").isNull());
}

} // namespace
} // namespace kelvo
