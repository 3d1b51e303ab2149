/*
 * Turns a chosen sound file and a typed number into a row of the bell list, and takes rows out
 * again. AddBell asks until ParseBellNumber accepts the answer, has BellFileValue shorten and
 * encode the path, then replaces the row with that key or appends one.
 */
#include "chat/BellListEdit.h"

#include <filesystem>

#include "chat/MessageCatalogue.h"
#include "platform/cp1251.h"

namespace kelvo {

std::optional<std::uint16_t> ParseBellNumber(std::string_view answer) {
    // At most five digits keep the sum within 99999, so only the final cast wraps: 70000 becomes
    // 4464.
    if (answer.empty() || answer.size() > 5) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : answer) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return static_cast<std::uint16_t>(value);
}

std::string BellFileValue(const std::string& chosenFile, const std::string& programFolder) {
    namespace fs = std::filesystem;
    const fs::path file = fs::path(chosenFile).lexically_normal();
    const fs::path sounds = (fs::path(programFolder) / "sounds").lexically_normal();
    // Only the direct parent counts: sounds/a.wav becomes a.wav, sounds/x/a.wav stays a full path.
    const bool inSounds = file.parent_path() == sounds;
    return Utf8ToCp1251(inSounds ? file.filename().string() : file.string());
}

void AddBell(std::vector<IniKeyValue>& bells, const std::string& chosenFile, const std::string& programFolder,
             const MessageCatalogue& catalogue, const AskText& ask) {
    const std::string title = catalogue.Text("NumBell");
    const InputPrompt prompt{title, title, "0"};
    std::optional<std::uint16_t> number;
    while (!number) {
        std::optional<std::string> answer = ask ? ask(prompt) : std::nullopt;
        number = ParseBellNumber(answer ? *answer : prompt.Initial);
    }
    // The key is rebuilt from the number, so "007" finds row "7".
    const std::string key = std::to_string(*number);
    std::string value = BellFileValue(chosenFile, programFolder);
    for (IniKeyValue& row : bells) {
        if (row.first == key) {
            row.second = std::move(value);
            return;
        }
    }
    bells.emplace_back(key, std::move(value));
}

bool DeleteBell(std::vector<IniKeyValue>& bells, int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= bells.size()) return false;
    bells.erase(bells.begin() + row);
    return true;
}

} // namespace kelvo
