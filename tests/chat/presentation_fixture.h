/*
 * Builds an event presenter with everything it writes to, so that a test can feed it engine events
 * and read the results from the screen, the player and the notices. Times, texts and sounds are
 * fixed in advance, which lets expected lines be written out in full. The parts refer to one
 * another, so the order in which they are declared matters.
 */
#pragma once
// The presentation over a recording screen and player, with fixed times, a
// small catalogue whose texts show where each argument went, and a sound
// list on which every event plays "<event>.wav".

#include <string>
#include <utility>
#include <vector>

#include "chat/ChatConsole.h"
#include "chat/EventPresenter.h"
#include "chat/MessageCatalogue.h"
#include "chat/SoundNotifier.h"
#include "chat/presentation_fakes.h"

namespace kelvo::test {

inline constexpr const char* kTestCatalogue =
    "[Project_Messages]\r\n"
    "NewUser=joined\r\nUserExit=left\r\nUserLost=lost\r\n"
    "UserChangeStatus=%s is %s (%s)\r\n"
    "WinState1=online\r\nWinState2=away\r\nWinState3=saver\r\nWinState4=busy\r\nWinState5=offline\r\n"
    "TopicChange=%s: %s @%s\r\nTopicChangeC=%s on %s: %s @%s\r\n"
    "MultiMessage=to all\r\n"
    "Message_received=%s %s got it (%s)\r\nBell_received=%s %s heard (%s)\r\n"
    "User_change_Nik=%s %s is %s [%s]\r\nInfo=%s about %s [%s]: %s\r\nBell=%s %s rings %d\r\n"
    "UserNotFound=nobody\r\nConsoleHelp=/nhelp\r\n";

inline TimeTexts FixedTimes() {
    TimeTexts t;
    t.Now = [] { return std::string("12:00:01"); };
    // Keeps the seconds visible: 5 becomes "D5", so a test can tell which time was passed on.
    t.DateTime = [](std::uint32_t seconds) { return "D" + std::to_string(seconds); };
    t.DateTimeNow = [] { return std::string("01.02.2025 12:00:01"); };
    return t;
}

inline std::vector<IniKeyValue> EverySoundOn() {
    std::vector<IniKeyValue> list{{"mute", "0"}};
    for (const char* e : {"join_network", "leave_network", "topic_change", "chat_line", "message", "mass_message",
                          "confirm"}) {
        // Each event needs a pair of entries, for example on_confirm=1 and
        // confirm_src=confirm.wav.
        list.emplace_back(std::string("on_") + e, "1");
        list.emplace_back(std::string(e) + "_src", std::string(e) + ".wav");
    }
    return list;
}

struct Presentation {
    explicit Presentation(MessageCatalogue cat = MessageCatalogue(IniDocument::Parse(kTestCatalogue)))
        : catalogue(std::move(cat)), presenter(screen, console, catalogue, sounds, FixedTimes()) {
        // Claims that each sound file exists, so the sounds can be played into the recorder
        // without real files under the folder given below.
        sounds.FileExists = [](const std::string&) { return true; };
        sounds.Sounds = EverySoundOn();
        sounds.Bells = {{"2", "bell2.wav"}, {"3", "bell3.wav"}};
        presenter.Settings.VersionText = " Kelvo 9.9";
        // Reads the member at each call, so a test can change ownStatus midway. The callbacks hold
        // this, so the object has to stay where it was built: a copy's callbacks would still point
        // to the first one.
        presenter.OwnStatus = [this] { return ownStatus; };
        presenter.Notify = [this](NoticeEvent, const std::string& nick, const std::string& text,
                                  const Conversation& page) {
            const bool console = page.Kind == ConversationKind::Console;
            // A notice reads "nick: text @page". For the console nothing follows the @, and the
            // page's name is not asked for.
            notices.push_back(nick + ": " + text + " @" + (console ? std::string() : RecordingScreen::NameOf(page)));
        };
    }

    // Members are built in this order, whatever the initializer list says. The presenter takes the
    // screen, console, catalogue and sounds, and so has to come after them; likewise console
    // follows screen, and sounds follows player.
    RecordingScreen screen;
    ChatConsole console{screen};
    MessageCatalogue catalogue;
    RecordingPlayer player;
    SoundNotifier sounds{player, "/nonexistent"};
    EventPresenter presenter;
    PeerStatus ownStatus = PeerStatus::Active;
    std::vector<std::string> notices;  // nick + ": " + text
};

} // namespace kelvo::test
