#pragma once
// Event sounds and bells: the current sound list with the defaults it
// fills in as events occur, the mute switch, the sets per status, and bell
// sounds by number.
//
// Lines of the current list (name=value):
//   mute=1                 every event sound off (bells still ring)
//   on_<event>=1           the event plays (any other value: silent)
//   <event>_src=<file>     its wave file: a path, or a name in the
//                          program folder's "sounds" folder
// Event names: join_network, leave_network, topic_change, chat_line,
// message, mass_message, confirm.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "chat/SoundPlayer.h"
#include "platform/IniDocument.h"

#include "net/PeerStatus.h"

namespace kelvo {

class SoundNotifier {
public:
    enum class MuteIcon { None, SoundOn, Muted };

    // programFolder: UTF-8 path of the folder holding "sounds".
    SoundNotifier(SoundPlayer& player, std::string programFolder);

    // Replaceable for tests: whether a file exists (UTF-8 path).
    std::function<bool(const std::string& path)> FileExists;

    // The current list (section Sounds at start) and the bell list (Bells).
    std::vector<IniKeyValue> Sounds;
    std::vector<IniKeyValue> Bells;

    void PlayEventSound(std::string_view event);
    // The sound list's line for a channel line that names the own nick:
    // "mention_src" = wave file, empty by default (added empty the first
    // time). True when it is set (and played unless muted): the line's
    // chat_line sound is then not played.
    static constexpr std::string_view kMentionSound = "mention_src";
    bool PlayMentionSound();
    // Bells ignore mute and add nothing to the bell list. The caller skips
    // bells while the own status is "5".
    void PlayBell(int number);
    // The mute button's click; returns the picture it shows now.
    MuteIcon ToggleMute();
    // The picture for the current list: Muted for mute=1, SoundOn for
    // another value, None without a mute line.
    MuteIcon CurrentMuteIcon() const;
    // Replaces the current list by a status set.
    void LoadSet(std::vector<IniKeyValue> set);

    // "SOUNDS0", "SOUNDS1", "SOUNDS2" for the statuses 1, 4, 5; empty for
    // any other status (the current list stays).
    static std::string SoundSetSection(PeerStatus status);

private:
    // A file name of the lists (Windows-1251) to a path that exists, or
    // empty: as given (relative to the current directory), else in the
    // program folder's "sounds".
    std::string Locate(const std::string& file) const;
    // Plays the file when Locate finds it.
    void PlayFound(const std::string& file);

    SoundPlayer& player_;
    std::string programFolder_;
};

} // namespace kelvo
