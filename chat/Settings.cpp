/*
 * Builds the whole ChatSettings model from an ini document, with a fallback for each value that is
 * absent or cannot be read. ReadSettings goes through section Main and Network first, then the
 * name=value sections, and last the topics and sent texts. The topics depend on the channel list
 * already read, because ReadTopics makes one record for each tab that ChannelTabCaptions gives
 * after "#". Nothing is kept between calls except the constant smiley table.
 */
#include "chat/Settings.h"

#include <algorithm>

#include "chat/CommaList.h"
#include "chat/LanguageFile.h"
#include "chat/SettingsValues.h"

namespace kelvo {
namespace {

constexpr std::string_view kMain = "Main";

// Lets ReadTopics run without a catalogue. ReadSettings checks for a null catalogue itself for the
// About text, since that one needs Format with arguments.
std::string CatalogueText(const SettingsInputs& inputs, std::string_view key) {
    return inputs.Catalogue ? inputs.Catalogue->Text(key) : std::string(MessageCatalogue::kMissing);
}

} // namespace

std::vector<TopicSetting> ReadTopics(const IniDocument& ini, const std::vector<std::string>& channels,
                                     const SettingsInputs& inputs) {
    // A channel with nothing stored still gets a record, so the result runs parallel to the tabs
    // from index 1. The catalogue text is looked up once and shared by the channels as the default
    // topic.
    std::vector<TopicSetting> topics;
    std::vector<std::string> tabs = ChannelTabCaptions(channels);
    std::string welcome = CatalogueText(inputs, "Wellcom");
    // Index 0 is the console tab whether or not the list named it: "Main,Cs" and "#,Main,Cs" both
    // give records for Main and Cs.
    for (std::size_t i = 1; i < tabs.size(); ++i) {
        const std::string& c = tabs[i];
        TopicSetting t;
        t.Channel = c;
        // A time text that does not parse is treated like a missing one and gets the old time too.
        t.TopicTime = ReadIniUnixTime(ini, "Topics", c + "_time", inputs.Now - kUnsetTopicAge);
        t.SetterAddress = ini.ReadString("Topics", c + "_ip", "");
        t.SetterNick = ini.ReadString("Topics", c + "_uname", "");
        t.TopicText = ini.ReadString("Topics", c, welcome);
        topics.push_back(std::move(t));
    }
    return topics;
}

namespace {

std::vector<std::string> ReadHistory(const IniDocument& ini) {
    std::vector<std::string> history;
    // The number of values in the section sets how many keys are asked for, so three values mean
    // z0, z1 and z2. The numbering has to start at 0 and have no gaps; a key that is not there
    // gives an empty text in its place.
    std::size_t n = ini.SectionValues("HISTORY").size();
    for (std::size_t i = 0; i < n; ++i)
        history.push_back(MultiLineFromIni(ini.ReadString("HISTORY", "z" + std::to_string(i), "")));
    return history;
}

} // namespace

std::vector<std::string> ChannelTabCaptions(const std::vector<std::string>& channels) {
    std::vector<std::string> tabs = channels;
    // Saved lists already begin with "#", so the check keeps a second console tab from appearing
    // at each load. An empty list gives the console tab alone.
    if (tabs.empty() || tabs.front() != "#") tabs.insert(tabs.begin(), "#");
    return tabs;
}

ChatSettings ReadSettings(const IniDocument& ini, const SettingsInputs& inputs) {
    // Starts with the member initialisers of ChatSettings, and many reads below pass the member
    // itself as the fallback. Changing such a default therefore means changing the initialiser,
    // not the read.
    ChatSettings s;
    s.StartHidden = ReadIniFlag(ini, kMain, "StartHidden", s.StartHidden);
    s.AutoStart = ReadIniFlag(ini, kMain, "AutoStart", s.AutoStart);
    s.Language = ChosenLanguage(ini, inputs.LocaleLanguage);
    s.ShowBalloonIfNotFocused = ReadIniFlag(ini, kMain, "ShowBallonIfNotFocused", s.ShowBalloonIfNotFocused);
    s.WindowHeight = ReadIniInteger(ini, kMain, "FormH", s.WindowHeight);
    s.WindowWidth = ReadIniInteger(ini, kMain, "FormW", s.WindowWidth);
    s.WindowLeft = ReadIniInteger(ini, kMain, "FormL", s.WindowLeft);
    s.WindowTop = ReadIniInteger(ini, kMain, "FormT", s.WindowTop);
    s.MultiMessagesDisabled = ReadIniFlag(ini, kMain, "DesableMultiMessage", s.MultiMessagesDisabled);
    s.ConversationPerPerson = ReadIniFlag(ini, kMain, "ConversationPerPerson", s.ConversationPerPerson);
    s.MyNicks = SplitCommaList(ini.ReadString(kMain, "MyNiks", inputs.LocalUserName));
    s.MyName = ini.ReadString(kMain, "MyName", inputs.LocalUserName);
    s.Channels = SplitCommaList(ini.ReadString(kMain, "Chanels", kDefaultChannels));
    s.MultiLineH = ReadIniInteger(ini, kMain, "MultiLineH", s.MultiLineH);
    s.SingleLineH = ReadIniInteger(ini, kMain, "SingleLineH", s.SingleLineH);
    // A negative bound means nothing: the default stays.
    s.MaxChatLines = ReadIniInteger(ini, kMain, "MaxChatLines", s.MaxChatLines);
    // The member was just overwritten, so the default is taken from a fresh ChatSettings. Zero
    // passes through, as it stands for no bound.
    if (s.MaxChatLines < 0) s.MaxChatLines = ChatSettings{}.MaxChatLines;
    s.ChannelNickLinks = ReadIniFlag(ini, kMain, "ChanelHotNik", s.ChannelNickLinks);
    s.MessageNickLinks = ReadIniFlag(ini, kMain, "MessagesHotNik", s.MessageNickLinks);
    // A colour that is not a hexadecimal number falls back to black.
    s.MyColor = ParseIniColor(ini.ReadString(kMain, "MyColor", "000000")).value_or(0);
    s.CustomColors = SplitCommaList(ini.ReadString(kMain, "CustomColors", kDefaultCustomColors));
    s.History.Keep = ReadIniFlag(ini, kMain, "KeepHistory", s.History.Keep);
    // A negative number of days becomes 0, which keeps every line: -5 prunes nothing.
    s.History.KeepDays = std::max(0, ReadIniInteger(ini, kMain, "HistoryDays", s.History.KeepDays));
    // Unlike the port below, a number out of range is moved to the nearest bound: 20000 becomes
    // 10000 and -1 becomes 0.
    s.History.RestoreLines = std::clamp(ReadIniInteger(ini, kMain, "HistoryLines", s.History.RestoreLines), 0, 10000);
    s.History.MaxMegabytes = std::clamp(ReadIniInteger(ini, kMain, "HistoryMaxMB", s.History.MaxMegabytes), 0, 1 << 20);
    const std::int32_t filePort = ReadIniInteger(ini, kMain, "FilePort", s.FilePort);
    // The range is checked on the 32-bit value before narrowing; 70000 cast straight to 16 bits
    // would pass as port 4464.
    if (filePort >= 1 && filePort <= 65535) s.FilePort = static_cast<std::uint16_t>(filePort);
    s.ChannelMembersOnly = ReadIniFlag(ini, kMain, "ChannelMembersOnly", s.ChannelMembersOnly);
    s.MyIP = ini.ReadString(kMain, "MyIP", "");
    // Empty parts, as between the commas of "a,,b", are left out so that no blank address enters
    // the list.
    for (std::string& entry : SplitCommaList(ini.ReadString("Network", "Neighbours", "")))
        if (!entry.empty()) s.Neighbours.push_back(std::move(entry));
    s.Broadcast = ini.ReadString(kMain, "Broadcast", s.Broadcast);
    std::string aboutDefault =
        inputs.Catalogue ? inputs.Catalogue->Format("About", {inputs.LocalComputerName, inputs.LocalUserName})
                         : std::string(MessageCatalogue::kMissing);
    // The conversion covers the default as well, so "/n" in the catalogue's text also becomes a
    // line break.
    s.About = MultiLineFromIni(ini.ReadString(kMain, "About", aboutDefault));
    s.MyStateDescr = ini.ReadString(kMain, "MyStateDescr", s.MyStateDescr);
    // Only the first character counts, so "12" reads as "1".
    std::string state = ini.ReadString(kMain, "MyState", "1");
    // A character that is no status reads as active.
    s.MyState = state.empty() ? PeerStatus::Active : StatusFromCode(state.front()).value_or(PeerStatus::Active);

    s.Smileys = ini.SectionValues("smiles");
    if (s.Smileys.empty()) s.Smileys = DefaultSmileys();
    s.Sounds = ReadSoundSet(ini, "SOUNDS");
    s.Bells = ini.SectionValues("BELLS");
    s.StatusRules = ini.SectionValues("STATES");
    // Needs s.Channels, which must be filled before this call.
    s.Topics = ReadTopics(ini, s.Channels, inputs);
    s.SentTexts = ReadHistory(ini);
    return s;
}

// The table is built at the first call and lives until the program ends, so the reference stays
// valid. Codes that contain another code stand before it, as "O:)" before ":)" and ">:(" before
// ":("; keep this order when adding one, as it matters to a reader that tries them in turn.
const std::vector<IniKeyValue>& DefaultSmileys() {
    static const std::vector<IniKeyValue> table{
        {"O:)", "15"},
        {"]:)", "14"},
        {">:D", "20"},
        {">:(", "7"},
        {":)", "0"},
        {":-)", "0"},
        {":(", "1"},
        {":-(", "1"},
        {":D", "2"},
        {":-D", "2"},
        {"_;)", "3"},
        {"_;-)", "3"},
        {":P", "4"},
        {":O", "5"},
        {"8)", "6"},
        {"B)", "6"},
        {":'(", "8"},
        {":|", "9"},
        {":*", "10"},
        {":[", "11"},
        {":-/", "12"},
        {"XD", "13"},
        {"|-)", "16"},
        {":&", "17"},
        {"8O", "18"},
        {"_[love]", "19"},
        {"8|", "21"},
        {"%)", "22"},
        {"^_^", "23"},
    };
    return table;
}

// The catalogue is a reference here, so unlike ReadSettings this needs one to exist. The document
// is asked at each call, and a changed value shows without reading the settings again.
std::string ReadState4(const IniDocument& ini, const MessageCatalogue& catalogue) {
    return ini.ReadString(kMain, "state4", catalogue.Text("StateDND"));
}

std::string ReadState5(const IniDocument& ini, const MessageCatalogue& catalogue) {
    return ini.ReadString(kMain, "state5", catalogue.Text("StateOffline"));
}

std::vector<IniKeyValue> ReadSoundSet(const IniDocument& ini, std::string_view section) {
    return ini.SectionValues(section);
}

} // namespace kelvo
