#pragma once
// The language files name every caption after the part of the window it
// belongs to, in the names the files have always used ("ToolButton6.Hint",
// "N22"). Those names are data shared by every translation, so they keep
// their spelling; the window names its parts by what they are. This table is
// the one place that knows both: each object name beside its key in the file.
// A part missing here shows the caption it was built with.

#include <span>
#include <string_view>

namespace kelvo {

// The language file's sections of window captions.
inline constexpr std::string_view kMainWindowSection = "TForm1";
inline constexpr std::string_view kSettingsDialogSection = "TForm2";

struct CaptionKeyEntry {
    std::string_view ObjectName;
    std::string_view FileKey;
};

inline constexpr CaptionKeyEntry kMainWindowCaptionKeys[] = {
    {"MainWindow", "Form1"},
    {"UserPanelSplitter", "Splitter1"},
    {"ChatPanel", "Panel2"},
    {"ChannelTabBar", "TabChanels"},
    {"ViewPanel", "Panel4"},
    {"ComposerSplitter", "Splitter2"},
    {"ChatView", "RxRichEdit1"},
    {"ComposerEdit", "RxRichEdit2"},
    {"ToolBar", "ToolBar1"},
    {"StatusButton", "ToolButton5"},
    {"MessageButton", "ToolButton1"},
    {"MultiAddressButton", "ToolButton2"},
    {"TopicButton", "ToolButton6"},
    {"ColourButton", "ToolButton3"},
    {"ConsoleButton", "ToolButton4"},
    {"ExitButton", "ToolButton7"},
    {"MessageTabBar", "TabMessages"},
    {"UserPanel", "Panel1"},
    {"NickPanel", "Panel3"},
    {"NickBox", "ComboBox1"},
    {"SettingsButton", "SpeedButton2"},
    {"RefreshButton", "SpeedButton1"},
    {"SoundButton", "SpeedButton3"},
    {"UserList", "ListView1"},
    {"FileStrip", "FileStrip"},
    {"ProgramMenuButton", "ProgramMenuButton"},
    // The message tab's menu.
    {"MessageTabMenu", "PopupMenu3"},
    {"CloseMessageAction", "N3"},
    {"SendMessageAction", "N4"},
    // The chat view's menu.
    {"ChatViewMenu", "PopupMenu5"},
    {"CopyToComposerAction", "N15"},
    {"ClearViewAction", "N16"},
    // The user list's menu.
    {"UserListMenu", "PopupMenu2"},
    {"NewMessageAction", "N1"},
    {"NewMultiAddressMessageAction", "N2"},
    {"SendFileAction", "SendFile1"},
    {"InsertNickAction", "N19"},
    {"RingAction", "N22"},
    {"RingNumberedAction", "N23"},
    {"AboutUserAction", "N20"},
    // The composer's menu.
    {"ComposerMenu", "PopupMenu4"},
    {"SmileysMenu", "Smiles1"},
    {"LayoutsMenu", "Layouts1"},
    {"CopyAction", "Copy1"},
    {"PasteAction", "Paste1"},
    {"DeleteAction", "Delete1"},
    {"MultiLineAction", "MultiLine1"},
    {"SendAction", "SendText1"},
    {"CancelAction", "Cancel1"},
    // The drop-downs of the tool bar.
    {"ColourMenu", "PopupMenu6"},
    {"ConsoleMenu", "PopupMenu7"},
    {"StatusMenu", "PopupMenu9"},
    // The program's menu (tray icon and menu button).
    {"ProgramMenu", "PopupMenu1"},
    {"AboutAction", "About1"},
    {"HelpAction", "Help1"},
    {"UpdateAction", "UpdateKelvo1"},
    {"RestoreAction", "Restore1"},
    {"ExitAction", "exit1"},
};

inline constexpr CaptionKeyEntry kSettingsDialogCaptionKeys[] = {
    {"SettingsDialog", "TForm2"},
    {"Pages", "PageControl1"},
    {"GeneralPage", "TabSheet1"},
    {"AboutMePage", "TabSheet2"},
    {"ModesPage", "TabSheet3"},
    {"BellsPage", "TabSheet4"},
    {"SoundsGroup", "GroupBox1"},
    {"SoundModeGroup", "RadioGroup1"},
    {"ActiveModeButton", "RadioGroup1Item0"},
    {"DoNotDisturbModeButton", "RadioGroup1Item1"},
    {"OfflineModeButton", "RadioGroup1Item2"},
    {"SoundTable", "ValueListEditor1"},
    {"ChatGroup", "GroupBox2"},
    {"ColourLabel", "Label1"},
    {"ColourButton", "SpeedButton1"},
    {"LanguageButton", "SpeedButton2"},
    {"AutoStartBox", "CheckBox1"},
    {"ChannelNickLinksBox", "CheckBox2"},
    {"MessageNickLinksBox", "CheckBox3"},
    {"NoticesBox", "CheckBox4"},
    {"MultiMessagesOffBox", "CheckBox5"},
    {"ConversationPerPersonBox", "ConversationPerPersonBox"},
    {"AboutMeEdit", "Memo1"},
    {"AutoModesGroup", "GroupBox3"},
    {"StatusRuleTable", "ValueListEditor2"},
    {"RuleActionsGroup", "GroupBox4"},
    {"AddProgramButton", "Button1"},
    {"DeleteRuleButton", "Button2"},
    {"RuleUpButton", "SpeedButton3"},
    {"RuleDownButton", "SpeedButton4"},
    {"BellsGroup", "GroupBox5"},
    {"BellTable", "ValueListEditor3"},
    {"BellActionsGroup", "GroupBox6"},
    {"AddBellButton", "Button3"},
    {"DeleteBellButton", "Button4"},
};

inline std::span<const CaptionKeyEntry> CaptionKeysOf(std::string_view section) {
    if (section == kMainWindowSection) return kMainWindowCaptionKeys;
    if (section == kSettingsDialogSection) return kSettingsDialogCaptionKeys;
    return {};
}

// The file's key of a part of the window; its tip, screen-reader name and
// column titles are that key with ".Hint", ".AccessibleName", ".Col1" ...
// after it. Empty for a part the file has no captions for.
inline std::string_view CaptionKeyOf(std::string_view section, std::string_view objectName) {
    for (const CaptionKeyEntry& entry : CaptionKeysOf(section))
        if (entry.ObjectName == objectName) return entry.FileKey;
    return {};
}

// The object name of the part a key of the file stands for; empty for a key
// no part of the window has.
inline std::string_view ObjectNameOfKey(std::string_view section, std::string_view fileKey) {
    for (const CaptionKeyEntry& entry : CaptionKeysOf(section))
        if (entry.FileKey == fileKey) return entry.ObjectName;
    return {};
}

} // namespace kelvo
