/*
 * Builds the main window's objects, saves their state and takes them down again, with everything
 * held in one WindowParts. Create runs its steps in a fixed order because later steps use what
 * earlier ones made: settings and language, menus and geometry, the page stores, the chat logic,
 * restored history and last the network. Close and FullSave read the live window back into the
 * settings before saving, so they must run while the stores exist. Destroy then frees the parts,
 * users before what they use. The language can also be switched while the window is up.
 */
#include "ui/WindowStartup.h"

#include <QGuiApplication>
#include <QMenu>
#include <QSignalBlocker>

#include <algorithm>
#include <memory>

#include "chat/ChatConsole.h"
#include "chat/ChatSession.h"
#include "chat/ConsoleCommands.h"
#include "chat/DeliveryTracker.h"
#include "chat/EventPresenter.h"
#include "chat/FileOffers.h"
#include "chat/HistoryRecorder.h"
#include "chat/RecordingScreen.h"
#include "chat/LanguageFile.h"
#include "chat/LocalNames.h"
#include "chat/NetworkStartup.h"
#include "chat/NetworkWatch.h"
#include "chat/OwnNickBox.h"
#include "chat/SaveSettings.h"
#include "chat/SessionHost.h"
#include "chat/SoundNotifier.h"
#include "chat/TimeTexts.h"
#include "history/HistoryFile.h"
#include "platform/IniFile.h"
#include "platform/cp1251_qt.h"
#include "ui/CaptionApplier.h"
#include "ui/CaptionKeys.h"
#include "ui/ChannelTabs.h"
#include "ui/ChannelJoinLeave.h"
#include "ui/ChannelMembersSwitch.h"
#include "ui/ChatViewMouse.h"
#include "ui/InputBox.h"
#include "ui/LinkClicks.h"
#include "ui/MessageTabs.h"
#include "ui/PlainText.h"
#include "ui/ProgramMenu.h"
#include "ui/TabIcons.h"
#include "ui/UserListView.h"
#include "ui/WheelRouter.h"
#include "ui/DialogButtonTexts.h"
#include "ui/FindBar.h"
#include "ui/FileStrip.h"
#include "ui/WindowCaption.h"
#include "ui/WindowParts.h"
#include "ui/WindowScreen.h"
#include "ui/WindowStateWiring.h"
#include "ui/WindowStatus.h"
#include "ui_MainWindow.h"
#include "view/PageStore.h"
#include "view/TabRow.h"

namespace kelvo {

namespace {

// The console's page name. It also marks the console in the saved channel list and picks the
// console's own history in RestoreHistory.
constexpr const char* kConsoleTab = "#";
// The user-list panel's width at start.
constexpr int kUserPanelWidth = 174;

std::unique_ptr<ChatPage> NewPage(std::uint8_t mode, IconRole icon) {
    auto page = std::make_unique<ChatPage>();
    page->Mode = mode;
    // The role is kept as a plain number, which WindowScreen::ChannelIcon casts back.
    page->IconIndex = static_cast<int>(icon);
    return page;
}

// Where the desktop lets a program place its windows (not under Wayland),
// the position read back at close is the real one.
bool PlatformPlacesWindows() { return !QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

// Half the chat panel: before the window is first laid out, what is left
// of the window's height beside the two tab rows and the toolbar.
int HalfChatPanelHeight(Ui::MainWindow& ui, const QWidget& window) {
    int panel = ui.ViewPanel->height();
    if (!window.isVisible())
        panel = window.height() - ui.ChannelTabBar->sizeHint().height() - ui.ToolBar->sizeHint().height() -
                ui.MessageTabBar->sizeHint().height();
    // A window lower than its bars would give a negative rest, which is cut to 0. A window 600
    // high with bars of 30, 40 and 30 leaves 500, so the result is 250.
    return std::max(0, panel) / 2;
}

QMenu* NewMenu(QWidget& window, const char* name) {
    // The window is the parent, so Qt deletes the menu with it; WindowParts holds a raw pointer
    // and Destroy leaves it alone.
    auto* menu = new QMenu(&window);
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
}

} // namespace

WindowStartup::WindowStartup(Ui::MainWindow& ui, QWidget& window, WindowParts& parts)
    : ui_(ui), window_(window), parts_(parts) {}

// Refills the catalogue in place, so objects that refer to parts.Catalogue find the new words.
// Text already on screen does not follow by itself; SwitchLanguage sees to that.
void LoadLanguage(WindowParts& parts, std::string_view language) {
    IniDocument file = LoadLanguageFile(parts.Outside.ProgramFolder, LanguageFileName(language));
    // The catalogue has to read the document first, because the next line moves it away.
    parts.Catalogue = MessageCatalogue(file);
    parts.Captions = WindowCaptions(std::move(file));
}

// Works on a window that may be only partly built, hence the null checks. The widgets' captions
// are applied first, then the parts that make up text themselves are refreshed, and the choice
// goes into chat.ini without waiting for Close.
void SwitchLanguage(QWidget& window, WindowParts& parts, std::string_view language) {
    const std::string file = LanguageFileName(language);
    // LoadLanguage passes this name through LanguageFileName once more, so that function must
    // leave its own result unchanged.
    LoadLanguage(parts, file);
    parts.Settings.Language = file;
    ApplyCaptions(window, parts.Captions, kMainWindowSection);
    if (parts.Program) parts.Program->ApplyCaptions();
    // The console's title is the only one made of the language's words;
    // a channel's is its topic.
    if (parts.Caption && parts.Channels && parts.Channels->Selected() == 0)
        parts.Caption->ForChannelTab(0, kConsoleTab);
    if (parts.Users) parts.Users->ShowCounter();
    if (parts.MembersSwitch) parts.MembersSwitch->Retranslate();
    if (parts.Strip) parts.Strip->Retranslate();
    IniFile(parts.IniPath).WriteString("Main", "Language", file);
}

// Returns false when StartNetwork throws; an exception from an earlier step goes on to the caller.
// After false, the parts made so far are still there for Destroy.
bool WindowStartup::Create() {
    OpenSettings();
    parts_.Wheel = std::make_unique<WheelRouter>(*ui_.ChannelTabBar, *ui_.MessageTabBar, *ui_.UserList);
    BuildMenus();
    PlaceWindow();
    ShowMuteButton();
    FillNickBox();
    MakeChannelStore();
    MakeMessageStore();
    MakeChatLogic();
    // Runs before the network starts, so the restored lines stand above the entry line that
    // StartNetwork writes to the console.
    RestoreHistory();
    try {
        StartNetwork();
    } catch (...) {
        // Close and FullSave return early on this flag, so neither saves settings after a failed
        // start.
        parts_.StartupFailed = true;
        return false;
    }
    return true;
}

// Takes chat.ini in two passes: first just the language, then the settings, because ReadSettings
// is handed the catalogue of the language chosen.
void WindowStartup::OpenSettings() {
    const std::string& folder = parts_.Outside.ProgramFolder;
    parts_.IniPath = folder + "/chat.ini";
    const IniFile file(parts_.IniPath);
    const IniDocument& ini = file.Document();

    parts_.SmileyImages = LoadSmileyImages(QString::fromStdString(folder));

    SettingsInputs inputs;
    // An empty locale language leaves the default that SettingsInputs starts with.
    if (!parts_.Outside.LocaleLanguage.empty()) inputs.LocaleLanguage = parts_.Outside.LocaleLanguage;
    LoadLanguage(parts_, ChosenLanguage(ini, inputs.LocaleLanguage));
    ApplyCaptions(window_, parts_.Captions, kMainWindowSection);
    parts_.ButtonTexts = std::make_unique<DialogButtonTexts>(parts_.Catalogue);
    // The application gets only a raw pointer; ButtonTexts stays the owner, and a QTranslator
    // takes itself off the application when it is destroyed.
    QCoreApplication::installTranslator(parts_.ButtonTexts.get());

    inputs.LocalUserName = LocalUserName();
    inputs.LocalComputerName = LocalComputerName();
    inputs.Catalogue = &parts_.Catalogue;
    inputs.Now = UnixSeconds(parts_.Outside.Host.Now().WallMs);
    parts_.Settings = ReadSettings(ini, inputs);

    // Flattens the settings' smileys into the list that MakeStore later gives both page stores by
    // address.
    parts_.SmileyTable.clear();
    for (const auto& [code, index] : parts_.Settings.Smileys) parts_.SmileyTable.push_back({code, index});
}

// The colour, console and status menus are attached to their buttons but get no entries here.
// MakeChatLogic passes two of the other menus on, so it has to run later.
void WindowStartup::BuildMenus() {
    parts_.MessageTabMenu = NewMenu(window_, "MessageTabMenu");
    parts_.MessageTabMenu->addAction(ui_.CloseMessageAction);
    parts_.MessageTabMenu->addSeparator();
    parts_.MessageTabMenu->addAction(ui_.SendMessageAction);

    parts_.ChatViewMenu = NewMenu(window_, "ChatViewMenu");
    parts_.ChatViewMenu->addAction(ui_.CopyToComposerAction);
    parts_.ChatViewMenu->addAction(ui_.ClearViewAction);

    parts_.ColourMenu = NewMenu(window_, "ColourMenu");
    ui_.ColourButton->setMenu(parts_.ColourMenu);
    parts_.ConsoleMenu = NewMenu(window_, "ConsoleMenu");
    ui_.ConsoleButton->setMenu(parts_.ConsoleMenu);
    parts_.StatusMenu = NewMenu(window_, "StatusMenu");
    ui_.StatusButton->setMenu(parts_.StatusMenu);

    const ImageList& images = parts_.Images;
    ui_.SettingsButton->setIcon(images.Button(ButtonPicture::Settings));
    ui_.MessageButton->setIcon(images.Icon(static_cast<int>(IconRole::Private)));
    ui_.MultiAddressButton->setIcon(images.Icon(static_cast<int>(IconRole::MultiAddress)));
    ui_.TopicButton->setIcon(images.Button(ButtonPicture::Topic));
    ui_.ColourButton->setIcon(images.Button(ButtonPicture::Palette));
    ui_.ConsoleButton->setIcon(images.Icon(static_cast<int>(IconRole::Console)));
    ui_.ExitButton->setIcon(images.Button(ButtonPicture::Undo));
}

void WindowStartup::PlaceWindow() {
    const ChatSettings& s = parts_.Settings;
    window_.resize(s.WindowWidth, s.WindowHeight);
    window_.move(s.WindowLeft, s.WindowTop);
    // The floating size is kept apart from the window's geometry and saved from here, so closing a
    // maximised window does not lose the size to return to.
    parts_.WindowSize = FloatingSize(s.WindowWidth, s.WindowHeight);
    // Extra width goes to the chat side; the user list keeps its own.
    ui_.UserPanelSplitter->setStretchFactor(0, 1);
    ui_.UserPanelSplitter->setStretchFactor(1, 0);
    // A window 800 wide is split into 626 and 174. At 300 only 126 would be left, so the chat side
    // asks for 174 as well and the splitter shares out what there is.
    ui_.UserPanelSplitter->setSizes({std::max(kUserPanelWidth, window_.width() - kUserPanelWidth), kUserPanelWidth});
}

void WindowStartup::ShowMuteButton() {
    // Has to exist before MakeChatLogic, which builds the presenter on it.
    parts_.Sounds = std::make_unique<SoundNotifier>(parts_.Outside.Player, parts_.Outside.ProgramFolder);
    parts_.Sounds->Sounds = parts_.Settings.Sounds;
    parts_.Sounds->Bells = parts_.Settings.Bells;
    ShowMuteIcon(*ui_.SoundButton, parts_.Sounds->CurrentMuteIcon(), parts_.Images, true);
}

void WindowStartup::FillNickBox() {
    ui_.NickBox->clear();
    for (const std::string& nick : parts_.Settings.MyNicks) ui_.NickBox->addItem(FromCp1251(nick));
    // Set after the list is filled, because adding the first item to an empty combo box makes that
    // item current and would replace the text.
    ui_.NickBox->setEditText(FromCp1251(parts_.Settings.MyName));
}

// A page store over a tab row and a chat view, with what both stores take
// from the settings alike.
PageStore& WindowStartup::MakeStore(std::unique_ptr<TabBarRow>& row, std::unique_ptr<PageStore>& store,
                                      TabRowBar* bar, RichTextControl* view, bool nickLinks) {
    const ChatSettings& s = parts_.Settings;
    // The row comes first because the store is given a raw pointer to it. The smiley images and
    // table are shared by address as well, so they must stay in place while the store uses them.
    row = std::make_unique<TabBarRow>(bar);
    store = std::make_unique<PageStore>(view, row.get());
    store->SmileyImages = &parts_.SmileyImages;
    store->SmileyTable = &parts_.SmileyTable;
    store->SingleLineHeight = s.SingleLineH;
    store->MultiLineHeight = s.MultiLineH;
    store->MaxLines = s.MaxChatLines;
    store->NickLinks = nickLinks ? 1 : 0;
    // Depends on PlaceWindow having set the size, since a hidden window's height goes into the
    // result.
    store->HalfHeight = HalfChatPanelHeight(ui_, window_);
    return *store;
}

void WindowStartup::MakeChannelStore() {
    const ChatSettings& s = parts_.Settings;
    PageStore& store =
        MakeStore(parts_.ChannelRow, parts_.ChannelStore, ui_.ChannelTabBar, ui_.ChatView, s.ChannelNickLinks);

    QTabBar& row = *ui_.ChannelTabBar;
    // Without the blocker, removing and adding tabs would emit currentChanged while row and store
    // do not match yet.
    const QSignalBlocker quiet(&row);
    while (row.count() > 0) row.removeTab(0);
    auto addTab = [&](const std::string& name, IconRole icon) {
        // A name that is already a page (letter case aside) would leave a
        // tab without its page: it gets neither.
        if (!store.AddPage(name, NewPage(kModeReadOnlyView, icon))) return;
        // Page and tab are added as a pair, so a tab's index is also its page's index;
        // WindowScreen::SelectChannel relies on that.
        row.addTab(PlainMnemonicText(FromCp1251(name)));
    };
    // The console gets tab 0. A saved list of Main and # gives the console, then Main, and the
    // later # is refused as a duplicate; a list that starts with # is taken in its own order.
    const bool consoleFirst = !s.Channels.empty() && s.Channels.front() == kConsoleTab;
    if (!consoleFirst) addTab(kConsoleTab, IconRole::Console);
    for (const std::string& channel : s.Channels) addTab(channel, IconRole::Channel);
    // A hidden row does not tell its layout that it has grown.
    row.updateGeometry();

    // Tab 1 is the first channel; with no channel at all the console is
    // shown, so its lines have somewhere to appear.
    const int first = row.count() > 1 ? 1 : 0;
    // Tab and page are each set by hand, as the blocked signals carry nothing from one to the
    // other.
    parts_.ChannelRow->SelectTab(first);
    store.ShowPageAt(first);
}

void WindowStartup::MakeMessageStore() {
    const ChatSettings& s = parts_.Settings;
    PageStore& store =
        MakeStore(parts_.MessageRow, parts_.MessageStore, ui_.MessageTabBar, ui_.ComposerEdit, s.MessageNickLinks);
    store.SetColour(s.MyColor);

    QTabBar& row = *ui_.MessageTabBar;
    const QSignalBlocker quiet(&row);
    while (row.count() > 0) row.removeTab(0);
    // The composer's own page takes index 0, ahead of the conversations. Its mode is not
    // kModeMessagePage, so WindowScreen::ClearComposer empties it whole.
    store.AddPage("~", NewPage(kModeSingleLine, IconRole::Console));
    row.addTab(QStringLiteral("~"));
    row.updateGeometry();
    store.ShowPageAt(0);
    RefreshTabIcons(store, row, parts_.Images);

    // Made ahead of MakeChatLogic, which builds the caption and the console commands on it. The
    // network part waits for Start in StartNetwork.
    parts_.Session = std::make_unique<ChatSession>(parts_.Outside.Host);
    parts_.Session->CreateEngine();
}

// Makes the objects in the order they need each other and joins them with callbacks. Many
// callbacks capture the WindowParts by reference, so it must stay at one address, and they must
// not run once Destroy has freed the parts they reach.
void WindowStartup::MakeChatLogic() {
    WindowParts& p = parts_;
    ChatSession& session = *p.Session;

    p.Caption = std::make_unique<WindowCaption>(window_, session, p.Catalogue);
    p.Caption->VersionText = KelvoVersionText();
    p.Caption->UnixNow = [&host = p.Outside.Host] { return UnixSeconds(host.Now().WallMs); };

    p.Users = std::make_unique<UserListView>(*ui_.UserList, *ui_.RefreshButton, p.Images, p.Catalogue);
    p.Channels = std::make_unique<ChannelTabs>(*p.ChannelStore, *ui_.ChannelTabBar, p.Images, *p.Caption);
    p.Channels->TopicButton = ui_.TopicButton;
    p.Channels->ConsoleButton = ui_.ConsoleButton;

    p.Messages = std::make_unique<MessageTabs>(*p.MessageStore, *ui_.MessageTabBar, p.Images, *p.MessageTabMenu);
    // SendShownMessagePage is filled in later by another part of the window, so it is looked up at
    // each call; while it is unset the answer is false.
    p.Messages->SendShownPage = [&p] { return p.SendShownMessagePage ? p.SendShownMessagePage() : false; };

    p.Screen = std::make_unique<WindowScreen>(*p.ChannelStore, *p.MessageStore, *p.Channels, *p.Messages,
                                              *p.Caption, *p.Users, p.Catalogue);
    p.History = std::make_unique<HistoryRecorder>(p.Catalogue);
    // The console and the presenter write through this wrapper, so their lines also reach the
    // history. Calls straight to Screen, such as delivery marks and restored lines, are shown
    // without being recorded.
    p.Shown = std::make_unique<RecordingScreen>(*p.Screen, *p.History);
    p.Console = std::make_unique<ChatConsole>(*p.Shown);
    p.Delivery = std::make_unique<DeliveryTracker>();
    // One change of state goes to both the stored line and the visible mark, which share the key.
    p.Delivery->Changed = [&p](OutgoingKey key, const DeliveryState& state) {
        p.History->DeliveryChanged(key, state);
        p.Screen->ShowDeliveryMark(key, MarkOf(state, p.Catalogue));
    };
    // The clock and the way to report a line are set before Start, so the recorder has both by the
    // time it runs.
    p.History->ConsoleLine = [&p](const std::string& line) { p.Console->Add(line); };
    p.History->Now = [&host = p.Outside.Host] { return host.Now().WallMs; };
    p.History->Start(p.Outside.ProgramFolder + "/" + kHistoryFileName, p.Settings.History);

    p.Presenter = std::make_unique<EventPresenter>(*p.Shown, *p.Console, p.Catalogue, *p.Sounds,
                                                   TimeTexts::SystemLocale());
    p.Presenter->Settings.ChannelNickLinks = p.Settings.ChannelNickLinks;
    p.Presenter->Settings.MultiMessagesDisabled = p.Settings.MultiMessagesDisabled;
    p.Presenter->Settings.ConversationPerPerson = p.Settings.ConversationPerPerson;
    p.Presenter->Settings.MyColor = p.Settings.MyColor;
    p.Presenter->Settings.VersionText = KelvoVersionText();
    p.Presenter->OwnStatus = [&session] { return session.OwnStatus(); };
    p.Presenter->OwnNick = [&session] { return session.OwnNick(); };
    // The caption was made before the presenter and can be joined to it only now. Until this is
    // set, WindowCaption leaves the title alone for a channel's topic.
    p.Caption->TopicCaption = [&p](const ChannelTopic& topic) { return p.Presenter->TopicCaption(topic); };

    p.Commands = std::make_unique<ConsoleCommands>(*p.Console, *p.Screen, *p.Users, session, p.Catalogue);
    p.Commands->InterfaceList = [&host = p.Outside.Host] { return host.InterfaceList(); };
    p.Commands->VersionText = KelvoVersionText();
    p.ChannelJoin = std::make_unique<ChannelJoinLeave>(*ui_.ChannelTabBar, *p.Commands, p.Catalogue);
    p.ChannelJoin->Ask = InputBoxOver(window_);
    p.ChannelJoin->ChannelName = [&p](int index) { return p.Channels->Name(index); };
    p.MembersSwitch = std::make_unique<ChannelMembersSwitch>(*ui_.UserList, *ui_.ChannelTabBar, *p.Users, *p.Channels,
                                                             session, p.Catalogue, p.Settings.ChannelMembersOnly);
    // The choice is saved as the switch is flipped, so it does not depend on a later Close.
    p.MembersSwitch->Switched = [&p](bool on) {
        p.Settings.ChannelMembersOnly = on;
        SaveChannelMembersOnly(p.IniPath, on);
    };
    // The list is written on each change too, not just when the window closes.
    p.Channels->ChannelsChanged = [&p](const std::vector<std::string>& names) {
        p.Settings.Channels = names;
        SaveChannels(p.IniPath, names);
    };

    p.Links = std::make_unique<LinkClicks>(*ui_.ChatView, *ui_.ComposerEdit, *p.ChannelStore, *p.MessageStore,
                                           *p.Users);
    p.Links->OpenUrl = p.Outside.OpenUrl;
    p.ViewMouse = std::make_unique<ChatViewMouse>(*ui_.ChatView, *ui_.ComposerEdit, *p.ChannelStore,
                                                  *p.MessageStore, *p.ChatViewMenu);
    p.ViewMouse->CopyLinkText = [&p] { return FromCp1251(p.Catalogue.Text("CopyLinkAddress")); };

    // What the session reports: the engine's events shown, the user list
    // rebuilt once per pass when the table changed, the network watch's lines.
    session.OnEvent = [&p](const EngineEvent& event) {
        if (std::holds_alternative<PeersChanged>(event)) p.Users->RequestRebuild();
        p.Delivery->Take(event);
        // The recorder gets the event's facts before anything is shown, so that lines the
        // presenter adds during this call can be stored with them.
        p.Shown->Describe(FactsOf(event));
        // An offer of a file shows as its card (FileOffers::OfferArrived),
        // not as the message's text; a resent one shows nothing again.
        const auto* message = std::get_if<PrivateMessageReceived>(&event);
        // Create does not make p.Files, so it may still be null; the message is then presented as
        // text. The presenter is skipped when Recognise returns true.
        if (!(message && p.Files && p.Files->Recognise(message->From, message->Address, message->Text)))
            p.Presenter->Present(event);
        // Empty facts end the description, or lines shown later would be recorded as part of this
        // event.
        p.Shown->Describe({});
    };
    session.OnConsoleLine = [&p](const std::string& line) { p.Console->Add(line); };
    session.OnShowConsole = [&p] { p.Screen->ActivateConsole(); };
}

// The last lines of each channel page and of the console, as they were
// shown, under a heading for each day before today, then a quiet line
// between them and what comes now. They go straight to the pages: they are
// in the history already.
void WindowStartup::RestoreHistory() {
    WindowParts& p = parts_;
    const int count = p.Settings.History.RestoreLines;
    // With recording off, or RestoreLines at 0 or below, the pages start empty, those of persons
    // included.
    if (!p.History->Recording() || count <= 0) return;
    const std::string separator = "#^999999" + p.Catalogue.Text("HistoryEarlier");
    const QLocale locale = LanguageLocale(p.Catalogue);
    const int64_t now = p.Outside.Host.Now().WallMs;
    // The names are copied first, so that the loop does not walk Pages while AddLine works on the
    // same store.
    std::vector<std::string> names;
    for (const auto& [name, page] : p.ChannelStore->Pages) names.push_back(name);
    for (const std::string& name : names) {
        const HistoryPlace place = name == kConsoleTab ? HistoryPlace::ConsolePlace() : HistoryPlace::Channel(name);
        const std::vector<StoredLine> lines = p.History->LastLines(place, count);
        // A page with no stored lines gets no separator either.
        if (lines.empty()) continue;
        for (const std::string& line : RestoredLines(lines, now, locale)) p.ChannelStore->AddLine(name, line);
        p.ChannelStore->AddLine(name, separator);
    }
    // Without ConversationPerPerson the message row starts with just the composer's page.
    if (p.Settings.ConversationPerPerson) RestorePersonPages(separator, now, locale);
}

// The pages of the people written with lately, the longest quiet first so
// the latest ends the row, each with its last private lines both ways (the
// own ones as the page showed them: they are kept as typed).
// The keys of restored own lines' marks: the stored line's id with the top bit set.
constexpr OutgoingKey kRestoredMarkKeys = OutgoingKey{1} << 63;

void WindowStartup::RestorePersonPages(const std::string& separator, int64_t now, const QLocale& locale) {
    WindowParts& p = parts_;
    // The days are widened to 64 bits before multiplying: a day is 86,400,000 ms, so 25 days
    // already exceed what a 32-bit int holds.
    const int64_t since = now - int64_t{kRestoredPersonDays} * 24 * 60 * 60 * 1000;
    std::vector<HistoryPlace> places = p.History->RecentPrivatePlaces(since, kRestoredPersonPages);
    std::reverse(places.begin(), places.end());
    const TimeTexts times = TimeTexts::SystemLocale();
    for (const HistoryPlace& place : places) {
        const Conversation person = Conversation::Person(place.name, place.address);
        // A nick heard from two addresses: the latest one's lines.
        if (!p.Messages->PageOf(person).empty()) continue;
        // The count applies before the filter below, so a person may get fewer than RestoreLines
        // lines when other kinds are among them.
        std::vector<StoredLine> lines = p.History->LastLines(place, p.Settings.History.RestoreLines);
        std::erase_if(lines, [](const StoredLine& stored) {
            return stored.line.kind != HistoryKind::PrivateIn && stored.line.kind != HistoryKind::PrivateOut;
        });
        if (lines.empty()) continue;
        // Own lines are built again with the present colour and time format, so they can look
        // different from when they were sent.
        for (StoredLine& stored : lines)
            if (stored.line.kind == HistoryKind::PrivateOut)
                stored.line.markup = PrivateMessageLine(stored.line.senderNick, times.TimeOfDay(stored.line.time),
                                                        p.Settings.MyColor, stored.line.markup);
        if (!p.Messages->AddConversation(person, CaptionOf(person, p.Catalogue), IconRole::Private)) continue;
        const std::string page = p.Messages->PageOf(person);
        // For each shown line this receives the index of the stored line behind it, or a negative
        // number for a line without one, such as a day heading. A heading and two messages give a
        // negative number, 0 and 1.
        std::vector<int> from;
        const std::vector<std::string> shown = RestoredLines(lines, now, locale, &from);
        for (std::size_t i = 0; i < shown.size(); ++i) {
            // An own message shows the state it was stored with; its key
            // is apart from the tracker's, which count up from 1.
            const StoredLine* stored = from[i] >= 0 ? &lines[static_cast<std::size_t>(from[i])] : nullptr;
            // Headings and lines without a stored state have no mark and are added as plain lines
            // below.
            const std::optional<DeliveryMark> mark = stored ? MarkOfStored(stored->line, p.Catalogue) : std::nullopt;
            // A stored id of 5 becomes the key 0x8000000000000005. Going through Screen instead of
            // Shown keeps the line from being recorded a second time.
            if (mark) p.Screen->AddOwnMessageLine(person, shown[i], kRestoredMarkKeys | stored->id, *mark);
            else p.MessageStore->AddLine(page, shown[i]);
        }
        p.MessageStore->AddLine(page, separator);
    }
    p.Messages->RefreshIcons();
}

void WindowStartup::StartNetwork() {
    WindowParts& p = parts_;
    // An exception from Start leaves this function at once, and Create turns it into a failed
    // start.
    const NetworkStartupResult chosen = p.Session->Start(p.Settings, p.Catalogue);
    // Kept because ReadWindowBack falls back on both values while there is no WindowStatus.
    p.ChosenStatus = chosen.ChosenStatus;
    p.ChosenStatusText = chosen.ChosenStatusText;
    p.Channels->RefreshIcons();
    ui_.StatusButton->setIcon(p.Images.Icon(StatusIconIndex(p.ChosenStatus)));
    // A hidden start is the caller's: the window is simply not shown.
    p.Console->Add("#^666666" + p.Session->OwnNick() + " " + p.Catalogue.Text("EnterToChat"));
    const int selected = p.ChannelStore->Current;
    // Tab 0 is the console, which has no topic to edit.
    ui_.TopicButton->setEnabled(selected > 0);
    // The first tab was chosen while signals were blocked, so the work of a tab change is run by
    // hand here, after the session has started.
    p.Channels->ChangeStep(selected);
}

// Copies the live state into the settings without writing the file. A missing store, session, nick
// box or sound part leaves the earlier values as they are.
void WindowStartup::ReadWindowBack() {
    WindowParts& p = parts_;
    ChatSettings& s = p.Settings;
    const bool normal = !(window_.windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
    // A maximised, minimised or full-screen window is not at the position it will return to, so
    // its normal geometry is asked. Just x and y are used; the size comes from WindowSize.
    const QRect frame = normal ? QRect(window_.pos(), window_.size()) : window_.normalGeometry();
    s.WindowHeight = p.WindowSize.Height();
    s.WindowWidth = p.WindowSize.Width();
    // Under Wayland the position in the settings stays as it was.
    if (PlatformPlacesWindows()) {
        s.WindowLeft = frame.x();
        s.WindowTop = frame.y();
    }
    if (p.ChannelStore) {
        s.Channels.clear();
        // The pages include the console, so the saved list carries its # as well and
        // MakeChannelStore can restore the same order.
        for (const auto& [name, page] : p.ChannelStore->Pages) s.Channels.push_back(name);
        s.ChannelNickLinks = p.ChannelStore->NickLinks != 0;
    }
    if (p.MessageStore) {
        s.MultiLineH = p.MessageStore->MultiLineHeight;
        s.SingleLineH = p.MessageStore->SingleLineHeight;
        s.MessageNickLinks = p.MessageStore->NickLinks != 0;
    }
    if (p.Session && p.Session->Running()) s.MyName = p.Session->OwnNick();
    if (p.NickBox) s.MyNicks = p.NickBox->Items();
    if (p.Sounds) s.Sounds = p.Sounds->Sounds;
    // Until WindowStatus exists, the status found at network start is used and the rules stay
    // untouched.
    if (p.Status) {
        s.MyState = p.Status->Modes().StatusToSave();
        s.MyStateDescr = p.Status->Modes().ChosenDescr();
        s.StatusRules = p.Status->Modes().Rules;
    } else {
        s.MyState = p.ChosenStatus;
        s.MyStateDescr = p.ChosenStatusText;
    }
}

// Has to run before Destroy, since ReadWindowBack takes its values from the stores and the
// session.
void WindowStartup::Close() {
    if (parts_.StartupFailed) return;
    ReadWindowBack();
    const PeerStatus status = parts_.Session && parts_.Session->Running() ? parts_.Session->OwnStatus()
                                                                           : parts_.ChosenStatus;
    SaveSettings(parts_.IniPath, parts_.Settings, status, false);
}

// Saves more than Close does: bells, the about text, the colour and the topics are taken from the
// live objects too. It needs a running session, which supplies the about text and the topics.
void WindowStartup::FullSave() {
    WindowParts& p = parts_;
    if (p.StartupFailed || !p.Session || !p.Session->Running()) return;
    ReadWindowBack();
    ChatSettings& s = p.Settings;
    s.Bells = p.Sounds->Bells;
    s.About = p.Session->AboutText();
    s.MyColor = p.MessageStore->Colour;
    // The topics the channels have now; a channel without one is left out.
    s.Topics.clear();
    // Counting starts at 1 to pass over the console's page.
    for (std::size_t i = 1; i < p.ChannelStore->Pages.size(); ++i)
        if (const auto topic = p.Session->Topic(p.ChannelStore->Pages[i].first))
            s.Topics.push_back({topic->Channel, topic->Text, topic->Time, topic->SetterAddress, topic->SetterNick});
    SaveSettings(p.IniPath, s, p.Session->OwnStatus(), true);
}

// Frees the parts by hand in an order that suits their references. The clearing and the session's
// shutdown are guarded, so an exception there does not stop the releases below.
void WindowStartup::Destroy() {
    WindowParts& p = parts_;
    ReleaseStatusAndState(p);
    try {
        p.SmileyTable.clear();
        p.SmileyImages.clear();
        if (p.Sounds) {
            p.Sounds->Sounds.clear();
            p.Sounds->Bells.clear();
        }
        p.Settings.SentTexts.clear();
        p.Settings.StatusRules.clear();
        // Giving up the waiting messages reports through Delivery->Changed, so History and Screen
        // must still exist at this point.
        if (p.Session) p.Session->Shutdown();
        // No confirmation can come now: what waits for one is kept as not delivered.
        if (p.Delivery) p.Delivery->GiveUpAll();
    } catch (...) {
        // Leaving goes on: the stores are freed all the same.
    }
    // What reaches into the stores goes before them.
    delete p.Find;
    // Deleting a child widget also takes it off its parent, so the window will not delete it
    // again; the null pointer marks it as gone.
    p.Find = nullptr;
    p.Wheel.reset();
    p.ViewMouse.reset();
    p.Links.reset();
    p.ChannelJoin.reset();
    p.MembersSwitch.reset();
    p.Commands.reset();
    p.Presenter.reset();
    p.Console.reset();
    p.Delivery.reset();
    // Goes after the presenter and the console, which write through it, and before History and
    // Screen, which it wraps.
    p.Shown.reset();
    // What is queued reaches the file as the store closes.
    p.History.reset();
    // Built on the tabs, the user list, the caption and both stores, so it is freed ahead of them
    // all.
    p.Screen.reset();
    p.Messages.reset();
    p.Channels.reset();
    p.Users.reset();
    p.Caption.reset();
    p.Sounds.reset();
    // The caption, commands and members switch were built on the session and are gone by now.
    p.Session.reset();
    // Each store was given a raw pointer to its row, so the stores go before the rows.
    p.MessageStore.reset();
    p.ChannelStore.reset();
    p.MessageRow.reset();
    p.ChannelRow.reset();
}

} // namespace kelvo
