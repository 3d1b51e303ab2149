#pragma once
// The channel tab row: the console tab "#" and one tab per channel, each
// with its page in the channel store. A switch saves the page left, shows
// the new one, sets the caption and the topic and console buttons, and
// scrolls to the end. Only a mouse click (or a switch by the program)
// marks the selected tab read; arrow keys and the wheel mark nothing.

#include <functional>
#include <string>
#include <vector>

class QTabBar;
class QWidget;

namespace kelvo {

class ImageList;
class PageStore;
class WindowCaption;

class ChannelTabs {
public:
    ChannelTabs(PageStore& store, QTabBar& row, const ImageList& images, WindowCaption& caption);

    QWidget* TopicButton = nullptr;    // off on the console tab
    QWidget* ConsoleButton = nullptr;  // on only on the console tab
    std::function<void()> FocusComposer;
    // The channel tabs changed (one joined or left): their names in order,
    // the console's "#" first, as the "Chanels" list keeps them.
    std::function<void(const std::vector<std::string>&)> ChannelsChanged;
    // Another tab is shown (every switch, also the program's own, which the
    // row does not signal).
    std::function<void()> Shown;

    // The row switched tabs by itself (mouse, arrow keys, wheel).
    void RowChanged(int index);
    // A mouse button went down on the row, after the row's own switch.
    void MousePressed();
    // SelectChannelTab: false, with nothing done, for an index past the row.
    bool Select(int index);
    // What follows every switch: the page shown, caption, buttons, end in view.
    void ChangeStep(int index);
    // OnStatusChange for the channel row.
    void RefreshIcons();
    // A channel joined: its tab and page at the end of the row, selected
    // (so its topic is asked for). False when a tab of that name, in any
    // letter case, exists.
    bool Join(const std::string& channel);
    // A channel left: its tab and page go, and with them its lines. The
    // tab to its left is selected if it was; the console never goes.
    bool Leave(const std::string& channel);
    std::vector<std::string> Names() const;

    int Selected() const;
    std::string Name(int index) const;

private:
    void MarkSelectedRead();

    PageStore& store_;
    QTabBar& row_;
    const ImageList& images_;
    WindowCaption& caption_;
};

} // namespace kelvo
