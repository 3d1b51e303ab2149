#pragma once
// The main window's state rules, without the window: the StartHidden writes,
// the exiting flag and what hiding does, the program menu (the tray icon's
// menu and a menu of the window), and the About text.
//
//   StartHidden    0 whenever the main window is activated from another
//                  window of the program or shown, 1 whenever another window
//                  of the program (the settings dialog, an input box, a
//                  message box) takes the activation from it; each write is
//                  one write of chat.ini. So the next start is hidden only
//                  when the program ended while one of its other windows was
//                  active. A start is hidden only where a tray icon can bring
//                  the window back.
//   exiting        false at start; set by exit, update, a failed start-up and
//                  the exit button; never cleared. While it is set, hiding the
//                  window neither closes the settings dialog nor minimises.

#include <string>
#include <vector>

namespace kelvo {

enum class ProgramCommand { Separator = 1024, About = 1025, Update = 1026, Restore = 1027, Exit = 1028, Help = 1029 };

struct ProgramMenuEntry {
    const char* Name;     // the action's object name, which the window ties to a caption key
    const char* Caption;  // the caption without a language file
    ProgramCommand Command;
};

// The window's size for the next start: the last size the window had while
// floating, that is neither maximised, full screen nor minimised.
//  - A size the window system gives before the window first had the focus
//    and drew a frame is its own placement (a tiling window manager fits
//    a new window into its tile as it maps it and gives it the focus), not
//    the user's, and is not kept.
//  - The window system may resize the window before it says that it
//    maximised it: a size counts only once a frame was drawn at it with the
//    window still floating.
// Tiling after the first frame cannot be told from a size the user gave:
// the desktop does not tell the program that a window is tiled.
class FloatingSize {
public:
    FloatingSize(int width = 0, int height = 0) : width_(width), height_(height) {}

    // The window has (had) the focus: from the next frame on, sizes count.
    void Focused() { focused_ = true; }
    void FrameShown() {
        shown_ = focused_;
        if (!pending_) return;
        width_ = pendingWidth_;
        height_ = pendingHeight_;
        pending_ = false;
    }
    void Resized(int width, int height, bool floating) {
        if (!shown_) return;
        pending_ = floating;
        pendingWidth_ = width;
        pendingHeight_ = height;
    }
    // Maximised, full screen or minimised.
    void LeftFloating() { pending_ = false; }

    int Width() const { return pending_ ? pendingWidth_ : width_; }
    int Height() const { return pending_ ? pendingHeight_ : height_; }

private:
    int width_;
    int height_;
    bool focused_ = false;
    bool shown_ = false;
    bool pending_ = false;
    int pendingWidth_ = 0;
    int pendingHeight_ = 0;
};

class WindowState {
public:
    explicit WindowState(std::string iniPath);

    static bool StartsHidden(bool startHiddenSetting, bool trayAvailable) {
        return startHiddenSetting && trayAvailable;
    }

    bool Exiting() const { return exiting_; }
    void SetExiting() { exiting_ = true; }

    // The window took the activation from another window of the program;
    // also run when the window is first shown.
    void ActivatedFromOwnWindow();
    // Another window of the program took the activation.
    void DeactivatedToOwnWindow();

    struct HideSteps {
        bool CloseSettingsDialog = false;  // close and release it
        bool Minimise = false;
        bool operator==(const HideSteps&) const = default;
    };
    // When the window hides: besides these, both chat view stores stop
    // rendering.
    HideSteps StepsToHide(bool settingsDialogExists) const;

    // In order: About, Update Kelvo, a separator, Restore, exit.
    static const std::vector<ProgramMenuEntry>& ProgramMenu();
    // The About message: " Kelvo " + version.
    static std::string AboutText();

private:
    std::string iniPath_;
    bool exiting_ = false;
};

} // namespace kelvo
