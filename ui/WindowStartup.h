#pragma once
// The main window's start-up and shutdown, in the order peers and the
// settings file see them.
//
// Create (when the window is made, before it is first shown), in order:
//   chat.ini read once; the smiley strip and table; the language file's
//   message catalogue and window captions; the wheel hook; the menus; the
//   window's place and size; the sound lists and the mute button; the nick
//   box; the channel store ("#" first, put in front unless the channel list
//   starts with it, then one page per channel, the first channel shown);
//   the message store with the composer page "~"; the engine on port 8177;
//   the conversation history (opened, pruned) and each channel page's and
//   the console's last lines from it, above an "earlier" line, and the
//   pages of the people written with lately (a conversation per person).
//   Then, guarded: the network start-up (addresses, nick, self-description,
//   topics, status, events, announce), the channel icons, the status
//   button, the welcome line in the console, and the caption and buttons of
//   the shown channel tab. A hidden start leaves showing to the caller.
// What comes before the guarded part is not guarded: a failure there ends
// the process with its error. A failure in the guarded part sets
// StartupFailed and Create returns false: the process then ends at once,
// saving nothing and saying nothing to the peers.
//
// Close (the window closes; always allowed): the short save of chat.ini,
// with the window's geometry and what the user chose in the window (the
// nick, the nick box's list, the sounds with the mute button).
// Destroy: the lists freed, the goodbye to the peers, the stores freed
// (the message store, then the channel store).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Ui {
class MainWindow;
}
class QLocale;
class QWidget;

namespace kelvo {

class RichTextControl;
class TabBarRow;
class TabRowBar;
class PageStore;
struct WindowParts;

// The person pages shown again at start-up: those written with in the
// last days, at most a handful.
inline constexpr int kRestoredPersonDays = 7;
inline constexpr int kRestoredPersonPages = 5;

// The language file `language` (cut to its file name) in the program folder
// becomes the message catalogue and the window captions.
void LoadLanguage(WindowParts& parts, std::string_view language);
// The user picks another language: its texts go on everything the main
// window shows at once (captions and tips, the program menu, the console's
// title, the user counter; the pop-up menus are filled as they open), and
// the choice is kept in chat.ini.
void SwitchLanguage(QWidget& window, WindowParts& parts, std::string_view language);

class WindowStartup {
public:
    WindowStartup(Ui::MainWindow& ui, QWidget& window, WindowParts& parts);

    bool Create();
    void Close();
    void Destroy();
    // Everything the window holds, as the settings dialog saves it.
    void FullSave();

private:
    void OpenSettings();
    void BuildMenus();
    void PlaceWindow();
    void ShowMuteButton();
    void FillNickBox();
    PageStore& MakeStore(std::unique_ptr<TabBarRow>& row, std::unique_ptr<PageStore>& store, TabRowBar* bar,
                           RichTextControl* view, bool nickLinks);
    void MakeChannelStore();
    void MakeMessageStore();
    void MakeChatLogic();
    void RestoreHistory();
    void RestorePersonPages(const std::string& separator, int64_t now, const QLocale& locale);
    void StartNetwork();
    void ReadWindowBack();

    Ui::MainWindow& ui_;
    QWidget& window_;
    WindowParts& parts_;
};

} // namespace kelvo
