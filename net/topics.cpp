// Channel topics. There is no authority: every peer keeps one record per
// channel, and records converge by their times. A time travels with the
// sender's clock, so a receiver moves it onto its own clock by adding the
// difference between the clocks (all sums modulo 2^32) before comparing.
#include "net/ukelvo.h"

namespace kelvo {

namespace {
// "Время темы ещё не наступило, проверьте ваши часы. " in Windows-1251:
// shown in place of a topic whose time has not come yet.
const char kClockWarning[] =
    "\xC2\xF0\xE5\xEC\xFF \xF2\xE5\xEC\xFB \xE5\xF9\xB8 \xED\xE5 \xED\xE0\xF1\xF2\xF3\xEF\xE8"
    "\xEB\xEE, \xEF\xF0\xEE\xE2\xE5\xF0\xFC\xF2\xE5 \xE2\xE0\xF8\xE8 \xF7\xE0\xF1\xFB. ";

// Records the network may create for channels we were not configured with;
// beyond this, unknown channels are ignored so no peer can grow our memory.
constexpr int kMaxNetworkTopics = 1000;
} // namespace

int TKelvo::AddTopic(const std::string& channel, const std::string& text, uint32_t time,
                     const std::string& setterAddress, const std::string& setterNick) {
    TChanel record;
    record.ChanelName = channel;
    record.TopicText = time < NowSeconds() ? text : std::string(kClockWarning);
    record.TopicTime = time;
    record.SetterAddress = setterAddress;
    record.SetterNick = setterNick;
    topicList_.push_back(std::move(record));
    return static_cast<int>(topicList_.size()) - 1;
}

TChanel* TKelvo::FindTopic(const std::string& channel) {
    for (TChanel& record : topicList_)
        if (record.ChanelName == channel) return &record;
    return nullptr;
}

TChanel* TKelvo::TopicAt(int position) {
    if (position < 0 || position >= static_cast<int>(topicList_.size())) return nullptr;
    return &topicList_[position];
}

void TKelvo::MergeTopic(uint32_t topicTime, uint32_t senderClock, const std::string& channel,
                        const std::string& text, const std::string& nick) {
    const uint32_t now = NowSeconds();
    const uint32_t translated = topicTime + (now - senderClock);
    if (channel.empty() || nick.empty() || text.empty() || topicTime == 0) return;
    if (translated > now) return; // from the future: the sender's clock is wrong
    if (channel == "#") return;   // the console page has no topic
    if (TChanel* record = FindTopic(channel)) {
        // Our own topic coming back changes nothing unless its text differs;
        // anybody's topic wins when it is more than 30 seconds newer.
        const bool ownNewText = nick == ownNick_ && record->TopicText != text;
        if (!ownNewText && !(translated > record->TopicTime + 30)) return;
        record->TopicText = text;
        record->TopicTime = translated;
        record->SetterNick = nick;
        const std::string name = record->ChanelName;
        if (OnTopicChange) OnTopicChange(name);
        return;
    }
    if (networkTopics_ >= kMaxNetworkTopics) return;
    ++networkTopics_;
    AddTopic(channel, text, translated, std::string(), nick);
}

bool TKelvo::SetTopic(const std::string& channel, const std::string& text, uint32_t time) {
    const std::vector<std::string_view> fields{ownNick_, channel, text};
    if (!Fits(cmdTopic, fields)) return false;
    const uint32_t now = NowSeconds();
    if (time > now) return true; // a time that has not come yet is not taken
    const std::string name = channel;
    const std::string topic = text;
    if (TChanel* record = FindTopic(name)) {
        record->TopicText = topic;
        record->TopicTime = time;
        record->SetterNick = ownNick_;
        record->SetterAddress = OwnAddress;
    }
    // Only once our own broadcasts have come back do we know the network
    // hears us; before that the topic stays ours alone.
    if (Users.FindUser(ownNick_, OwnAddress) < 0) return true;
    std::string numeric;
    AppendU32(numeric, time);
    AppendU32(numeric, now);
    SendDatagram(BroadcastAddress, Compose(cmdTopic, numeric, {ownNick_, name, topic}));
    return true;
}

void TKelvo::QueryTopic(const std::string& channel) {
    const TChanel* record = FindTopic(channel);
    if (!record || Users.FindUser(ownNick_, OwnAddress) < 0) return;
    const std::vector<std::string_view> fields{ownNick_, record->ChanelName};
    if (!Fits(cmdTopicQuery, fields)) return;
    std::string numeric;
    AppendU32(numeric, record->TopicTime);
    AppendU32(numeric, NowSeconds());
    SendDatagram(BroadcastAddress, Compose(cmdTopicQuery, numeric, fields));
}

// About one peer in the table answers each query: each draws a number below
// UserCount and answers only on 1.
void TKelvo::AnswerTopicQuery(uint32_t topicTime, uint32_t senderClock, const std::string& nick,
                              const std::string& channel) {
    const uint32_t now = NowSeconds();
    if (channel.empty() || nick.empty() || topicTime == 0 || topicTime > now) return;
    const uint32_t translated = topicTime + (now - senderClock);
    const TChanel* record = FindTopic(channel);
    if (!record || nick == ownNick_) return;
    if (!(translated + 5 < record->TopicTime)) return;
    if (random_.Below(static_cast<uint32_t>(Users.UserCount())) != 1) return;
    const TChanel copy = *record; // SetTopic writes into the same record
    SetTopic(copy.ChanelName, copy.TopicText, copy.TopicTime);
}

} // namespace kelvo
