/*
 * Writes the settings model into chat.ini, either as a whole or one key at a time. SaveSettings
 * runs all its steps on one document inside IniFile::Change, which is why the helpers take an
 * IniDocument and do not open the file themselves. A refused line ends at most its own step, and
 * the later steps still run. The single-key writers go through WriteOne and share some keys with
 * the whole save, so the model must be kept in step with them or the next save puts the older
 * value back.
 */
#include "chat/SaveSettings.h"

#include "chat/CommaList.h"
#include "chat/LanguageFile.h"
#include "chat/SettingsValues.h"
#include "platform/IniFile.h"

namespace kelvo {
namespace {

constexpr std::string_view kMain = "Main";

// Writes the lines in order; the first refused line ends the step.
void WriteLines(IniDocument& file, std::string_view section, const std::vector<IniKeyValue>& lines) {
    for (const IniKeyValue& line : lines)
        if (!file.WriteString(section, line.first, line.second)) return;
}

bool WriteMainGroup(IniDocument& file, const ChatSettings& s, PeerStatus currentStatus) {
    // While the current status is Away the code of Active is stored; otherwise it is s.MyState,
    // not currentStatus. The parentheses matter: braces would build a two-character string instead
    // of one repeated once.
    const std::string state(1, StatusCode(currentStatus == PeerStatus::Away ? PeerStatus::Active : s.MyState));
    // The key spellings are part of the file format. "Chanels", "MultiLineH" and "SingleLineH" are
    // also written by the single-key writers below and must match there.
    const std::vector<IniKeyValue> group = {
        {"Broadcast", s.Broadcast},
        {"MyIP", s.MyIP},
        {"Chanels", JoinCommaList(s.Channels)},
        {"MultiLineH", std::to_string(s.MultiLineH)},
        {"SingleLineH", std::to_string(s.SingleLineH)},
        {"ChanelHotNik", IniFlag(s.ChannelNickLinks)},
        {"MessagesHotNik", IniFlag(s.MessageNickLinks)},
        {"FormH", std::to_string(s.WindowHeight)},
        {"FormW", std::to_string(s.WindowWidth)},
        {"FormL", std::to_string(s.WindowLeft)},
        {"FormT", std::to_string(s.WindowTop)},
        {"MyState", state},
        {"MyStateDescr", s.MyStateDescr},
        {"CustomColors", JoinCommaList(s.CustomColors)},
    };
    for (const IniKeyValue& kv : group)
        if (!file.WriteString(kMain, kv.first, kv.second)) return false;
    return true;
}

void WriteHistory(IniDocument& file, const std::vector<std::string>& history) {
    // Erased first because the keys are numbered: going from five texts to two would otherwise
    // leave the old z2 to z4 behind.
    file.EraseSection("HISTORY");
    for (std::size_t i = 0; i < history.size(); ++i)
        if (!file.WriteString("HISTORY", "z" + std::to_string(i), MultiLineToIni(history[i]))) return;
}

// What the user chose in the window itself: the nick and the nick box's
// list, and the sound list in force (the mute button, the defaults the
// events have added). The settings dialog's save writes them as well.
void WriteWindowChoices(IniDocument& file, const ChatSettings& s) {
    // The results are ignored on purpose of order only: a refused name does not keep the nick list
    // or the sounds from being written.
    file.WriteString(kMain, "MyName", s.MyName);
    file.WriteString(kMain, "MyNiks", JoinCommaList(s.MyNicks));
    WriteLines(file, "SOUNDS", s.Sounds);
}

// A channel whose name cannot be a key (one that begins with "[" or holds
// "=") has no topic lines; every other channel keeps its own.
void WriteTopics(IniDocument& file, const std::vector<TopicSetting>& topics) {
    // Erasing first drops the topics of channels that are no longer in the list.
    file.EraseSection("Topics");
    for (const TopicSetting& t : topics) {
        const std::string& c = t.Channel;
        if (!file.IsWritableKeyName(c)) continue;
        file.WriteString("Topics", c, t.TopicText);
        // The suffixes tie the four lines together: a channel "main" gives main, main_time,
        // main_ip and main_uname.
        file.WriteString("Topics", c + "_time", std::to_string(t.TopicTime));
        file.WriteString("Topics", c + "_ip", t.SetterAddress);
        file.WriteString("Topics", c + "_uname", t.SetterNick);
    }
}

bool WriteOne(const std::string& iniPath, std::string_view key, std::string_view value) {
    IniFile file(iniPath);
    return file.WriteString(kMain, key, value);
}

} // namespace

// Works on the caller's document, so the caller decides when it is written out. An emptied
// neighbour list is still written if the file holds neighbours, since skipping it would keep the
// old ones.
void SaveAllSettings(IniDocument& file, const ChatSettings& s) {
    WriteLines(file, "smiles", s.Smileys);
    const std::vector<IniKeyValue> main = {
        {"Language", LanguageFileName(s.Language)},
        {"MyName", s.MyName},
        {"About", MultiLineToIni(s.About)},
        {"MyNiks", JoinCommaList(s.MyNicks)},
        {"ShowBallonIfNotFocused", IniFlag(s.ShowBalloonIfNotFocused)},
        {"DesableMultiMessage", IniFlag(s.MultiMessagesDisabled)},
        {"ConversationPerPerson", IniFlag(s.ConversationPerPerson)},
        {"MyColor", ColorToIni(s.MyColor)},
        {"AutoStart", IniFlag(s.AutoStart)},
        {"KeepHistory", IniFlag(s.History.Keep)},
        {"HistoryDays", std::to_string(s.History.KeepDays)},
        {"HistoryLines", std::to_string(s.History.RestoreLines)},
        {"HistoryMaxMB", std::to_string(s.History.MaxMegabytes)},
        {"FilePort", std::to_string(s.FilePort)},
    };
    // Unlike WriteMainGroup, this goes on after a refused key.
    for (const IniKeyValue& kv : main) file.WriteString(kMain, kv.first, kv.second);
    WriteLines(file, "SOUNDS", s.Sounds);
    WriteLines(file, "BELLS", s.Bells);
    // WriteLines with an empty list would write nothing and leave the old rules in force, hence
    // the erasing.
    if (s.StatusRules.empty())
        file.EraseSection("STATES");
    else
        WriteLines(file, "STATES", s.StatusRules);
    WriteTopics(file, s.Topics);
    // A file that never had neighbours gets no Network section.
    if (!s.Neighbours.empty() || !file.ReadString("Network", "Neighbours", "").empty())
        file.WriteString("Network", "Neighbours", JoinCommaList(s.Neighbours));
}

bool SaveSettings(const std::string& iniPath, const ChatSettings& settings, PeerStatus currentStatus, bool full) {
    IniFile file(iniPath);
    // The steps report nothing back through the lambda; the result is the one Change gives.
    return file.Change([&](IniDocument& doc) {
        WriteMainGroup(doc, settings, currentStatus);
        WriteHistory(doc, settings.History.Keep ? settings.SentTexts : std::vector<std::string>{});
        // The full save writes these among the rest.
        if (full) SaveAllSettings(doc, settings);
        else WriteWindowChoices(doc, settings);
    });
}

bool SaveStartHidden(const std::string& iniPath, bool hidden) {
    return WriteOne(iniPath, "StartHidden", IniFlag(hidden));
}

bool SaveChannels(const std::string& iniPath, const std::vector<std::string>& channels) {
    return WriteOne(iniPath, "Chanels", JoinCommaList(channels));
}

bool SaveChannelMembersOnly(const std::string& iniPath, bool only) {
    return WriteOne(iniPath, "ChannelMembersOnly", IniFlag(only));
}

bool SaveMultiLineH(const std::string& iniPath, std::int32_t height) {
    return WriteOne(iniPath, "MultiLineH", std::to_string(height));
}

bool SaveSingleLineH(const std::string& iniPath, std::int32_t height) {
    return WriteOne(iniPath, "SingleLineH", std::to_string(height));
}

bool SaveState4(const std::string& iniPath, std::string_view description) {
    return WriteOne(iniPath, "state4", description);
}

bool SaveState5(const std::string& iniPath, std::string_view description) {
    return WriteOne(iniPath, "state5", description);
}

// Touches the file only. Texts still in ChatSettings::SentTexts are written again by the next
// SaveSettings with history on, so that list has to be emptied too.
bool ForgetSentTexts(const std::string& iniPath) { return IniFile(iniPath).EraseSection("HISTORY"); }

bool SaveSoundSet(const std::string& iniPath, std::string_view section, const std::vector<IniKeyValue>& sounds) {
    IniFile file(iniPath);
    // Change makes the whole set one write, where a WriteString per line on the file would not be
    // grouped.
    return file.Change([&](IniDocument& doc) { WriteLines(doc, section, sounds); });
}

} // namespace kelvo
