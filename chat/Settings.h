#pragma once
// The settings of chat.ini, read once at start-up into a plain model that the
// window holds; the save operations (SaveSettings.h) write the model back.
//
// Section Main (type, default):
//   StartHidden flag 0            AutoStart flag 0 (starting with the
//                                 desktop session is the user's to ask for)
//   Language text, the desktop locale's language file (LanguageFile.h)
//                                 ShowBalloonIfNotFocused flag 1
//   WindowHeight int 576  WindowWidth int 655  WindowLeft int 233  WindowTop int 107
//   MultiMessagesDisabled flag 0    MyNicks comma list, the login name
//   MyName text, the login name   Channels comma list "Main,Cs,Quake,StarCraft"
//   MultiLineH int 50  SingleLineH int 25
//   MaxChatLines int 5000 (the most lines the console and each channel page
//                keep; the oldest leave first; 0 keeps all; only read)
//   ChannelNickLinks flag 0  MessageNickLinks flag 0
//   MyColor colour "000000"       CustomColors comma list
//                                 "ColorA=FF0000,ColorB=00FF00,ColorC=0000FF"
//   MyIP text ""                  Broadcast text "255.255.255.255"
//   About multi-line text, catalogue "About" with (computer name, login name)
//   MyStateDescr text " "         MyState text "1", first character; empty is "1"
//   KeepHistory flag 1  HistoryDays int 0 (0 keeps every line)
//   HistoryLines int 200 (shown again on each page at start-up, 0 to 10000)
//   HistoryMaxMB int 1024 (the file's bound, the oldest lines leave first;
//                0 for none)
//   FilePort int 8178 (the TCP port peers pull offered files from, 1 to
//                65535; another value reads as the default)
//   ChannelMembersOnly flag 0 (the user list shows only the members of the
//                shown channel; written when it is switched)
//   ConversationPerPerson flag 1 (private messages with one peer, both
//                ways, on one page per person; 0: a page per message)
//   state4 text, catalogue "StateDND"   state5 text, catalogue "StateOffline"
//     (these two are read when the status menu offers them)
// Sections of name=value lines: Smileys (code = image index; the table of
// the shipped chat.ini when the section is missing or empty), Sounds and
// SOUNDS0..SOUNDS2 (sound lists), Bells (number = wave file), StatusRules
// (program = status, "Descr_" + program = description).
// Topics: for every channel c: c = topic, c_time = Unix time, c_ip = setter's
// address, c_uname = setter's nick.
// SentTexts: z0, z1, ... = sent texts, newest first, as multi-line texts.
// Network: Neighbours comma list "" (addresses and subnets in CIDR form
//   beyond a router that broadcasts also go to; NeighbourList.h).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chat/MessageCatalogue.h"
#include "platform/IniDocument.h"

#include "net/EngineEvents.h"
#include "net/PeerStatus.h"

namespace kelvo {

// In StatusRules, the key of a program's description is this + the program.
inline constexpr std::string_view kDescrPrefix = "Descr_";

struct TopicSetting {
    std::string Channel;
    std::string TopicText;
    std::uint32_t TopicTime = 0;
    std::string SetterAddress;
    std::string SetterNick;
};

// The conversation history's settings.
struct HistorySettings {
    bool Keep = true;
    std::int32_t KeepDays = 0;        // lines older are pruned at start-up; 0 keeps all
    std::int32_t RestoreLines = 200;  // per page at start-up
    std::int32_t MaxMegabytes = 1024; // the file's bound; 0 for none
    bool operator==(const HistorySettings&) const = default;
};

// The members say what they hold; the file's keys and sections keep the
// names every existing chat.ini has ("Chanels", "DesableMultiMessage",
// "FormH", "STATES" ...), read in Settings.cpp and written in SaveSettings.cpp.
struct ChatSettings {
    // Main
    bool StartHidden = false;
    bool AutoStart = false;
    std::string Language = "russian.lng";
    bool ShowBalloonIfNotFocused = true;
    std::int32_t WindowHeight = 576;
    std::int32_t WindowWidth = 655;
    std::int32_t WindowLeft = 233;
    std::int32_t WindowTop = 107;
    bool MultiMessagesDisabled = false;
    bool ConversationPerPerson = true;
    std::vector<std::string> MyNicks;
    std::string MyName;
    // As the file has them when read; the window's tab captions, "#" first,
    // when saved.
    std::vector<std::string> Channels;
    std::int32_t MultiLineH = 50;
    std::int32_t SingleLineH = 25;
    std::int32_t MaxChatLines = 5000;
    bool ChannelNickLinks = false;
    bool MessageNickLinks = false;
    std::uint32_t MyColor = 0;  // 0x00BBGGRR
    std::vector<std::string> CustomColors;
    std::string MyIP;
    std::string Broadcast = "255.255.255.255";
    std::string About;  // lines end with CR LF
    std::string MyStateDescr = " ";
    PeerStatus MyState = PeerStatus::Active;  // the chosen status
    HistorySettings History;
    std::uint16_t FilePort = 8178;
    bool ChannelMembersOnly = false;
    // Network
    std::vector<std::string> Neighbours;

    std::vector<IniKeyValue> Smileys;
    std::vector<IniKeyValue> Sounds;
    std::vector<IniKeyValue> Bells;
    std::vector<IniKeyValue> StatusRules;
    // One per channel tab from index 1, in tab order. Saving writes exactly
    // these, so the window leaves out a channel that has no topic record.
    std::vector<TopicSetting> Topics;
    std::vector<std::string> SentTexts;  // newest first
};

// What the defaults are made of, besides the file.
struct SettingsInputs {
    std::string LocalUserName;
    std::string LocalComputerName;
    const MessageCatalogue* Catalogue = nullptr;  // none: texts are "ERROR"
    std::uint32_t Now = 0;  // Unix time of the local clock
    // The language file when chat.ini names none: the window's is the
    // desktop locale's (LocaleLanguageFile).
    std::string LocaleLanguage = "russian.lng";
};

inline constexpr std::string_view kDefaultChannels = "Main,Cs,Quake,StarCraft";
inline constexpr std::string_view kDefaultCustomColors = "ColorA=FF0000,ColorB=00FF00,ColorC=0000FF";

// The channel tab captions of a channel list ("Chanels"): the console tab
// "#" first, put in front unless the list already begins with it.
std::vector<std::string> ChannelTabCaptions(const std::vector<std::string>& channels);

// Every default of the schema is applied here, and only here: the window
// and kelvo-peer (which reads an empty document and overrides a few
// values from its options) start the network from the result.
ChatSettings ReadSettings(const IniDocument& ini, const SettingsInputs& inputs);

// The smiley table of the shipped chat.ini: a chat.ini that lost its table
// (a damaged or foreign file) still shows smileys.
const std::vector<IniKeyValue>& DefaultSmileys();

// The topic records of the channel tabs after "#", from section Topics:
// the catalogue text "Wellcom" and a time any peer's topic outranks where
// the file has none.
std::vector<TopicSetting> ReadTopics(const IniDocument& ini, const std::vector<std::string>& channels,
                                     const SettingsInputs& inputs);

// Read whenever the status menu offers status 4 or 5.
std::string ReadState4(const IniDocument& ini, const MessageCatalogue& catalogue);
std::string ReadState5(const IniDocument& ini, const MessageCatalogue& catalogue);
// A sound list: "SOUNDS", or "SOUNDS0" to "SOUNDS2" for the status sets.
std::vector<IniKeyValue> ReadSoundSet(const IniDocument& ini, std::string_view section);

} // namespace kelvo
