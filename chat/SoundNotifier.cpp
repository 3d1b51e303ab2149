#include "chat/SoundNotifier.h"

#include <filesystem>
#include <system_error>

#include "platform/cp1251.h"

namespace kelvo {
namespace {

bool RegularFileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(path), error);
}

} // namespace

SoundNotifier::SoundNotifier(SoundPlayer& player, std::string programFolder)
    : FileExists(RegularFileExists), player_(player), programFolder_(std::move(programFolder)) {}

void SoundNotifier::PlayEventSound(std::string_view event) {
    // A fresh list learns an event over its first occurrences: the mute line
    // and the event's switch first, its file name the next time, and only
    // then does it sound.
    const auto mute = FindKeyNoCase(Sounds, "mute");
    if (mute == Sounds.end())
        Sounds.emplace_back("mute", "0");
    else if (mute->second == "1")
        return;

    const std::string onName = "on_" + std::string(event);
    const auto on = FindKeyNoCase(Sounds, onName);
    if (on == Sounds.end()) {
        Sounds.emplace_back(onName, "1");
        return;
    }
    if (on->second != "1") return;

    const std::string srcName = std::string(event) + "_src";
    const auto src = FindKeyNoCase(Sounds, srcName);
    if (src == Sounds.end() || src->second.empty()) {
        // Added after an empty line too; the empty one, first, still rules.
        Sounds.emplace_back(srcName, std::string(event) + ".wav");
        return;
    }
    PlayFound(src->second);
}

bool SoundNotifier::PlayMentionSound() {
    // The key is there to be filled in; until it is, a mention sounds as
    // any chat line does.
    const auto src = FindKeyNoCase(Sounds, kMentionSound);
    if (src == Sounds.end()) {
        Sounds.emplace_back(std::string(kMentionSound), "");
        return false;
    }
    if (src->second.empty()) return false;
    const auto mute = FindKeyNoCase(Sounds, "mute");
    if (mute != Sounds.end() && mute->second == "1") return true;
    PlayFound(src->second);
    return true;
}

void SoundNotifier::PlayBell(int number) {
    const auto bell = FindKeyNoCase(Bells, std::to_string(number));
    if (bell == Bells.end()) return;
    PlayFound(bell->second);
}

SoundNotifier::MuteIcon SoundNotifier::ToggleMute() {
    const auto mute = FindKeyNoCase(Sounds, "mute");
    if (mute == Sounds.end()) {
        // A list that has not learned its mute line yet: the click still
        // asks for silence.
        Sounds.emplace_back("mute", "1");
        return MuteIcon::Muted;
    }
    if (mute->second != "1") {
        mute->second = "1";
        return MuteIcon::Muted;
    }
    mute->second = "0";
    return MuteIcon::SoundOn;
}

SoundNotifier::MuteIcon SoundNotifier::CurrentMuteIcon() const {
    const auto mute = FindKeyNoCase(Sounds, "mute");
    if (mute == Sounds.end()) return MuteIcon::None;
    return mute->second == "1" ? MuteIcon::Muted : MuteIcon::SoundOn;
}

void SoundNotifier::LoadSet(std::vector<IniKeyValue> set) { Sounds = std::move(set); }

std::string SoundNotifier::SoundSetSection(PeerStatus status) {
    switch (status) {
    case PeerStatus::Active: return "SOUNDS0";
    case PeerStatus::DoNotDisturb: return "SOUNDS1";
    case PeerStatus::Offline: return "SOUNDS2";
    default: return {};
    }
}

void SoundNotifier::PlayFound(const std::string& file) {
    const std::string path = Locate(file);
    if (!path.empty()) player_.Play(path);
}

std::string SoundNotifier::Locate(const std::string& file) const {
    if (file.empty()) return {};
    const std::string name = Cp1251ToUtf8(file);
    if (FileExists && FileExists(name)) return name;
    const std::string inSounds = programFolder_ + "/sounds/" + name;
    if (FileExists && FileExists(inSounds)) return inSounds;
    return {};
}

} // namespace kelvo
