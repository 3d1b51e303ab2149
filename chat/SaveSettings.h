#pragma once
// Writing chat.ini back from the window's settings model.
//
// SaveSettings(full), at close (short form) and whenever the settings dialog
// loses activation (full form), in this order:
//   1. Main, stopping at the first failure: Broadcast, MyIP, Channels,
//      MultiLineH, SingleLineH, ChannelNickLinks, MessageNickLinks, WindowHeight, WindowWidth,
//      WindowLeft, WindowTop, MyState ("1" while the window is inactive, status "2"),
//      MyStateDescr, CustomColors;
//   2. SentTexts erased, then z0, z1, ... (a failure ends the step); with
//      the conversation history off, nothing after the erasing: what the
//      user sent stays in memory for the session only;
//   3. when short, what the user chooses in the window itself, so that
//      closing keeps it: Main: MyName, MyNicks; Sounds, the sound list in
//      force (the mute line and the defaults the events have added);
//      when full, SaveAllSettings, which writes these among the rest.
// SaveAllSettings, in this order: Smileys; Main: Language, MyName, About,
// MyNicks, ShowBalloonIfNotFocused, MultiMessagesDisabled, ConversationPerPerson, MyColor, AutoStart,
// KeepHistory, HistoryDays, HistoryLines, HistoryMaxMB, FilePort;
// Sounds; Bells; StatusRules (erased when the rule list is empty); Topics erased,
// then c, c_time, c_ip, c_uname for every channel whose name can be a key.
// Each other list step ends at its first failure. Sound, bell and rule lists
// add and replace lines but remove none.
//
// All of one save reaches the disk as one replacement of the file, so a crash
// leaves either the old settings or the new ones.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chat/Settings.h"
#include "platform/IniDocument.h"

#include "net/PeerStatus.h"

namespace kelvo {

// False when chat.ini could not be written; the caller has nothing to show.
bool SaveSettings(const std::string& iniPath, const ChatSettings& settings, PeerStatus currentStatus, bool full);
void SaveAllSettings(IniDocument& file, const ChatSettings& settings);

// The single-key writers, each one write of the file.
bool SaveStartHidden(const std::string& iniPath, bool hidden);
// "Chanels" as soon as a channel is joined or left.
bool SaveChannels(const std::string& iniPath, const std::vector<std::string>& channels);
// The user list's switch to the shown channel's members.
bool SaveChannelMembersOnly(const std::string& iniPath, bool only);
bool SaveMultiLineH(const std::string& iniPath, std::int32_t height);
bool SaveSingleLineH(const std::string& iniPath, std::int32_t height);
bool SaveState4(const std::string& iniPath, std::string_view description);
bool SaveState5(const std::string& iniPath, std::string_view description);
// `section` is "SOUNDS0", "SOUNDS1" or "SOUNDS2".
// The sent texts gone from chat.ini ("Clear history").
bool ForgetSentTexts(const std::string& iniPath);
bool SaveSoundSet(const std::string& iniPath, std::string_view section, const std::vector<IniKeyValue>& sounds);

} // namespace kelvo
