#pragma once
// The main window's start-up and shutdown, in the order peers and the
// settings file see them.
//
// Create (when the window is made, before it is first shown):
//   1  chat.ini opened, smiley strip and table;  2 the wheel hook;
//   3  the language file: message catalogue and window captions;
//   4-11 settings into the window: geometry, sounds and the mute button,
//      the nick box;
//   12 the channel store: "#" first (added unless the list starts with it),
//      one page per channel, tab 1 selected;
//   13 the message store with the composer page "~"; the engine (port 8177);
//   14-21 the network start-up (addresses, nick, about, topics, status,
//      events, announce); the channel icons; the status button;
//   23 the welcome line in the console;
//   24 caption and buttons for the selected channel tab.
// Steps 1-13 are not guarded: a failure there ends the process with its
// error. A failure in 14-24 sets the exiting flag and Create returns false:
// the process then ends at once, saving nothing.
//
// Close (the window closes; always allowed): the short save of chat.ini,
// with the window's geometry.
// Destroy: the lists freed, the goodbye to the peers, the stores freed.

namespace Ui {
class MainWindow;
}
class QWidget;

namespace kelvo {

struct WindowParts;

class WindowStartup {
public:
    WindowStartup(Ui::MainWindow& ui, QWidget& window, WindowParts& parts);

    bool Create();
    void Close();
    void Destroy();

private:
    void OpenSettings();
    void BuildMenus();
    void PlaceWindow();
    void ShowMuteButton();
    void FillNickBox();
    void MakeChannelStore();
    void MakeMessageStore();
    void MakeChatLogic();
    void StartNetwork();
    void ReadWindowBack();

    Ui::MainWindow& ui_;
    QWidget& window_;
    WindowParts& parts_;
};

} // namespace kelvo
