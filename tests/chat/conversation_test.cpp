/*
 * Conversation values are made through their named constructors and checked for what is derived
 * from them: the tab caption, the identity as a map key, the place in the history and the
 * recipients. No session or screen is involved.
 */
#include <gtest/gtest.h>

#include <map>

#include "chat/Conversation.h"
#include "chat/MessageCatalogue.h"

namespace kelvo {
namespace {

// The single text here is what a page written to everyone shows in place of nicks.
MessageCatalogue Catalogue() {
    return MessageCatalogue(IniDocument::Parse("[Project_Messages]\r\nMultiMessage=Message to all\r\n"));
}

// One caption for every page, made from what the page talks to; nicks are
// kept apart by ", " and nothing else, whatever they hold.
TEST(Conversation, caption_of_every_kind_of_page) {
    // "<-" stands before the sender of a received message and "->" after the recipients of a
    // written one; "@" marks a message to all. The nick " Max" keeps its own blank, hence two
    // blanks after the comma.
    const std::pair<Conversation, const char*> cases[] = {
        {Conversation::ConsolePage(), "#"},
        {Conversation::ChannelPage("Main"), "Main"},
        {Conversation::Person("vera", "192.0.2.5"), "vera"},
        {Conversation::ReceivedMessage("12:00:00", "vera", "192.0.2.5"), "[12:00:00] <-vera"},
        {Conversation::ReceivedMessage("12:00:00", "a,b", "192.0.2.5"), "[12:00:00] <-a,b"},
        {Conversation::ReceivedToAll("12:00:00", "bob", "192.0.2.2"), "[12:00:00] <-@bob"},
        {Conversation::Written("12:00:00", {{"boris", "192.0.2.3"}}), "[12:00:00] boris->"},
        {Conversation::Written("1:00:00 PM", {{"boris", "192.0.2.3"}, {" Max", "192.0.2.4"}}),
         "[1:00:00 PM] boris,  Max->"},
        {Conversation::WrittenToAll("12:00:00"), "[12:00:00] @Message to all->"},
    };
    const MessageCatalogue catalogue = Catalogue();
    for (const auto& [conversation, caption] : cases) EXPECT_EQ(CaptionOf(conversation, catalogue), caption);
}

// A person is one conversation by nick wherever it writes from; a page of
// its own is another for every time and direction.
TEST(Conversation, keys_a_map_by_what_it_talks_to) {
    // Ten insertions leave seven keys: the address of a person is ignored, which merges the first
    // two, and the repeated received message merges with its twin. "Vera" differs from "vera" by
    // case alone and is separate, as is the channel of the same name.
    std::map<Conversation, int> pages;
    ++pages[Conversation::Person("vera", "192.0.2.5")];
    ++pages[Conversation::Person("vera", "192.0.2.9")];
    ++pages[Conversation::Person("Vera", "192.0.2.5")];
    ++pages[Conversation::ReceivedMessage("12:00:00", "vera", "192.0.2.5")];
    ++pages[Conversation::ReceivedMessage("12:00:00", "vera", "192.0.2.5")];
    ++pages[Conversation::ReceivedMessage("12:00:01", "vera", "192.0.2.5")];
    ++pages[Conversation::ReceivedToAll("12:00:00", "vera", "192.0.2.5")];
    ++pages[Conversation::Written("12:00:00", {{"vera", "192.0.2.5"}})];
    ++pages[Conversation::ChannelPage("vera")];
    EXPECT_EQ(pages.size(), 7u);
    // An empty address must still find the entry; a miss would insert a new one and read 0.
    EXPECT_EQ(pages[Conversation::Person("vera", "")], 2);
    EXPECT_EQ(pages[Conversation::ReceivedMessage("12:00:00", "vera", "192.0.2.5")], 2);
}

TEST(Conversation, history_place_and_recipients) {
    // One private place serves the person and both kinds of received message, so their history is
    // shared.
    const HistoryPlace vera = HistoryPlace::Private("vera", "192.0.2.5");
    EXPECT_EQ(PlaceOf(Conversation::Person("vera", "192.0.2.5")), vera);
    EXPECT_EQ(PlaceOf(Conversation::ReceivedMessage("1", "vera", "192.0.2.5")), vera);
    EXPECT_EQ(PlaceOf(Conversation::ReceivedToAll("1", "vera", "192.0.2.5")), vera);
    EXPECT_EQ(PlaceOf(Conversation::WrittenToAll("1")), HistoryPlace::Private({}, {}));
    EXPECT_EQ(PlaceOf(Conversation::ChannelPage("Main")), HistoryPlace::Channel("Main"));
    EXPECT_EQ(PlaceOf(Conversation::ConsolePage()), HistoryPlace::ConsolePlace());

    const Conversation two = Conversation::Written("1", {{"a", "192.0.2.1"}, {"b", "192.0.2.2"}});
    // A comma precedes every address, the first included.
    EXPECT_EQ(RecipientsOf(two), ",192.0.2.1,192.0.2.2");
    EXPECT_EQ(two.OnlyPeer(), nullptr);
    ASSERT_NE(Conversation::Person("vera", "192.0.2.5").OnlyPeer(), nullptr);
    EXPECT_TRUE(Conversation::WrittenToAll("1").ToEveryone());
    // A message received by all is still a conversation with its sender.
    EXPECT_FALSE(Conversation::ReceivedToAll("1", "vera", "192.0.2.5").ToEveryone());
}

} // namespace
} // namespace kelvo
