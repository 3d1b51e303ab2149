// Channel topics. There is no authority: every peer keeps one record per
// channel, and records converge by their times. A time travels with the
// sender's clock, so a receiver moves it onto its own clock by adding the
// difference between the clocks (all sums modulo 2^32) before comparing.
#include "net/ProtocolEngine.h"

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

void ProtocolEngine::AddTopic(const std::string& channel, const std::string& text, uint32_t time,
                              const std::string& setterAddress, const std::string& setterNick, Instant now) {
    now_ = now;
    ChannelTopic record;
    record.Channel = channel;
    record.Text = time < NowSeconds() ? text : std::string(kClockWarning);
    record.Time = time;
    record.SetterAddress = setterAddress;
    record.SetterNick = setterNick;
    topics_.push_back(std::move(record));
}

ChannelTopic* ProtocolEngine::FindTopic(const std::string& channel) {
    for (ChannelTopic& record : topics_)
        if (record.Channel == channel) return &record;
    return nullptr;
}

std::optional<ChannelTopic> ProtocolEngine::Topic(const std::string& channel) const {
    for (const ChannelTopic& record : topics_)
        if (record.Channel == channel) return record;
    return std::nullopt;
}

void ProtocolEngine::MergeTopic(uint32_t topicTime, uint32_t senderClock, const std::string& channel,
                        const std::string& text, const std::string& nick) {
    const uint32_t now = NowSeconds();
    const uint32_t translated = topicTime + (now - senderClock);
    if (channel.empty() || nick.empty() || text.empty() || topicTime == 0) return;
    if (translated > now) return; // from the future: the sender's clock is wrong
    if (channel == "#") return;   // the console page has no topic
    if (ChannelTopic* record = FindTopic(channel)) {
        // Our own topic coming back changes nothing unless its text differs;
        // anybody's topic wins when it is more than 30 seconds newer.
        const bool ownNewText = nick == ownNick_ && record->Text != text;
        if (!ownNewText && !(translated > record->Time + 30)) return;
        const bool textChanged = record->Text != text;
        record->Text = text;
        record->Time = translated;
        record->SetterNick = nick;
        Emit(TopicChanged{*record, textChanged});
        return;
    }
    if (networkTopics_ >= kMaxNetworkTopics) return;
    ++networkTopics_;
    AddTopic(channel, text, translated, std::string(), nick, now_);
}

bool ProtocolEngine::SetTopic(const std::string& channel, const std::string& text, uint32_t time, Instant now) {
    now_ = now;
    return PublishTopic(channel, text, time, true);
}

bool ProtocolEngine::PublishTopic(const std::string& channel, const std::string& text, uint32_t time,
                                  bool report) {
    const std::vector<std::string_view> fields{ownNick_, channel, text};
    if (!Fits(cmdTopic, fields)) return false;
    const uint32_t nowSeconds = NowSeconds();
    if (time > nowSeconds) return true; // a time that has not come yet is not taken
    const std::string name = channel;
    const std::string topic = text;
    if (ChannelTopic* record = FindTopic(name)) {
        record->Text = topic;
        record->Time = time;
        record->SetterNick = ownNick_;
        record->SetterAddress = ownAddress_;
        // Our own topic shows as one from the network would.
        if (report) Emit(TopicChanged{*record});
    }
    // Only once our own broadcasts have come back do we know the network
    // hears us; before that the topic stays ours alone.
    if (peers_.FindUser(ownNick_, ownAddress_) < 0) return true;
    std::string numeric;
    AppendU32(numeric, time);
    AppendU32(numeric, nowSeconds);
    Transmit(cmdTopic, broadcastAddress_, numeric, {ownNick_, name, topic});
    return true;
}

void ProtocolEngine::QueryTopic(const std::string& channel, Instant now) {
    now_ = now;
    const ChannelTopic* record = FindTopic(channel);
    if (!record || peers_.FindUser(ownNick_, ownAddress_) < 0) return;
    const std::vector<std::string_view> fields{ownNick_, record->Channel};
    if (!Fits(cmdTopicQuery, fields)) return;
    std::string numeric;
    AppendU32(numeric, record->Time);
    AppendU32(numeric, NowSeconds());
    Transmit(cmdTopicQuery, broadcastAddress_, numeric, fields);
}

// About one peer in the table answers each query: each draws a number below
// UserCount and answers only on 1.
void ProtocolEngine::AnswerTopicQuery(uint32_t topicTime, uint32_t senderClock, const std::string& nick,
                              const std::string& channel) {
    const uint32_t now = NowSeconds();
    if (channel.empty() || nick.empty() || topicTime == 0 || topicTime > now) return;
    const uint32_t translated = topicTime + (now - senderClock);
    const ChannelTopic* record = FindTopic(channel);
    if (!record || nick == ownNick_) return;
    if (!(translated + 5 < record->Time)) return;
    if (random_.Below(static_cast<uint32_t>(peers_.UserCount())) != 1) return;
    const ChannelTopic copy = *record; // SetTopic writes into the same record
    PublishTopic(copy.Channel, copy.Text, copy.Time, false);
}

} // namespace kelvo
