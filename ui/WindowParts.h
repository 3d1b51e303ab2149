#pragma once
// Everything the main window owns for the program's life: made by the
// start-up sequence (WindowStartup::Create), freed by the shutdown
// (WindowStartup::Destroy). What the window runs on (the session's host,
// the sound player, the program folder, the desktop's link opener) comes
// from outside, so a test can build the window on the simulated LAN.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chat/MessageCatalogue.h"
#include "chat/Settings.h"
#include "chat/WindowCaptions.h"
#include "chat/WindowState.h"
#include "ui/ImageList.h"
#include "view/SmileyImages.h"

class QDialog;
class QMenu;

namespace kelvo {

class ChannelTabs;
class DialogButtonTexts;
class ChatConsole;
class ChatSession;
class ChatViewMouse;
class ComposerPanel;
class ConsoleCommands;
class ChannelJoinLeave;
class ChannelMembersSwitch;
class DeliveryTracker;
class EventPresenter;
class FileCards;
class FileOffers;
class FileStrip;
class FileTransfers;
class FindBar;
class HistoryRecorder;
class LinkClicks;
class ProgramMenu;
class MessageTabs;
class OwnNickBox;
class SessionHost;
class SoundNotifier;
class SoundPlayer;
class PageStore;
class RecordingScreen;
class TabBarRow;
class UserListView;
class WheelRouter;
class WindowCaption;
class WindowScreen;
class WindowState;
class WindowStatus;

struct WindowOutside {
    SessionHost& Host;
    SoundPlayer& Player;
    std::string ProgramFolder;
    // Hands a web, FTP or mail link to the desktop.
    std::function<void(const QUrl&)> OpenUrl;
    // The running programs for the status rules; empty: the machine's own.
    std::function<std::vector<std::string>()> RunningPrograms;
    // Whether to listen for the session's screen saver (tests do not).
    bool WatchScreenSaver = true;
    // The language file of the desktop's locale, for a chat.ini that names
    // none; empty: russian.lng.
    std::string LocaleLanguage = {};
    // Files: where Save puts them (empty: the desktop's download folder),
    // and what picks the files to send and a place to save one (unset: the
    // desktop's file dialogs).
    QString DownloadFolder = {};
    // The TCP port offered files are pulled from; -1: chat.ini's FilePort
    // (tests take 0, a port the system picks).
    int FilePort = -1;
    std::function<QStringList(const QString& title)> ChooseFiles = {};
    std::function<QString(const QString& suggested)> ChooseSavePath = {};
};

struct WindowParts {
    explicit WindowParts(WindowOutside outside);
    ~WindowParts();

    WindowOutside Outside;
    std::string IniPath;

    ChatSettings Settings;
    MessageCatalogue Catalogue;
    WindowCaptions Captions;
    // The dialogs' standard buttons in the catalogue's language, for as
    // long as the window lives.
    std::unique_ptr<DialogButtonTexts> ButtonTexts;
    SmileyImageSet SmileyImages;
    SmileyLines SmileyTable;
    ImageList Images;

    // The guarded part of the start-up failed: the process ends without
    // saving anything.
    bool StartupFailed = false;
    PeerStatus ChosenStatus = PeerStatus::Active;
    std::string ChosenStatusText;

    // Later parts of the window fill these in.
    std::function<bool()> SendShownMessagePage; // sends the shown conversation page
    std::function<void(bool toAll)> OpenMessagePage;
    std::function<void()> EditTopic;          // the selected channel's topic

    QMenu* MessageTabMenu = nullptr;  // message tab: close, send
    QMenu* ChatViewMenu = nullptr;  // chat view: copy to composer, clear
    QMenu* ColourMenu = nullptr;  // colours (the colour button)
    QMenu* ConsoleMenu = nullptr;  // console commands (the console button)
    QMenu* StatusMenu = nullptr;  // status (the status button)
    QMenu* UserListMenu = nullptr;  // user list
    QMenu* ComposerMenu = nullptr;  // composer

    // In the order they are made; freed in reverse, the stores last but
    // for what the shutdown frees itself.
    std::unique_ptr<TabBarRow> ChannelRow;
    std::unique_ptr<TabBarRow> MessageRow;
    std::unique_ptr<PageStore> ChannelStore;
    std::unique_ptr<PageStore> MessageStore;
    std::unique_ptr<ChatSession> Session;
    std::unique_ptr<SoundNotifier> Sounds;
    std::unique_ptr<WindowCaption> Caption;
    std::unique_ptr<UserListView> Users;
    std::unique_ptr<ChannelTabs> Channels;
    std::unique_ptr<MessageTabs> Messages;
    std::unique_ptr<WindowScreen> Screen;
    // The conversation history, and the screen through which the console
    // and the presenter show (and so record) their lines.
    std::unique_ptr<HistoryRecorder> History;
    std::unique_ptr<RecordingScreen> Shown;
    // What became of each message sent from a page: its history line and its mark follow it.
    std::unique_ptr<DeliveryTracker> Delivery;
    std::unique_ptr<ChatConsole> Console;
    std::unique_ptr<EventPresenter> Presenter;
    std::unique_ptr<ConsoleCommands> Commands;
    std::unique_ptr<ChannelJoinLeave> ChannelJoin;  // "+" and the channel tab's menu
    std::unique_ptr<ChannelMembersSwitch> MembersSwitch;  // above the user list; channel tabs' tips
    std::unique_ptr<LinkClicks> Links;
    std::unique_ptr<ChatViewMouse> ViewMouse;
    std::unique_ptr<WheelRouter> Wheel;
    // Ctrl+F: the find bar over the chat view (a child widget of the window).
    FindBar* Find = nullptr;

    // Status, window state, program menu and settings dialog: made after
    // the start-up, freed before the shutdown.
    std::unique_ptr<WindowState> StateRules;
    // The size chat.ini keeps: set by the start-up, followed while floating.
    FloatingSize WindowSize;
    std::unique_ptr<ProgramMenu> Program;
    std::unique_ptr<WindowStatus> Status;
    QDialog* SettingsDialog = nullptr;  // made on first use
    std::function<void()> FullSave;     // every setting the window holds into chat.ini
    bool DeactivatedToOwnWindow = false;
    // The composer and the own-nick box (ComposerWiring).
    std::unique_ptr<ComposerPanel> Composer;
    std::unique_ptr<OwnNickBox> NickBox;
    // Files sent to peers and received from them (FileWiring): the
    // transfers, the offers between them and the session, the cards, and
    // the strip of the shown message page's cards (a child widget).
    std::unique_ptr<FileTransfers> Transfers;
    std::unique_ptr<FileOffers> Files;
    std::unique_ptr<FileCards> FileView;
    FileStrip* Strip = nullptr;
};

} // namespace kelvo
