#include "update/SettingsMerge.h"

#include "platform/IniFile.h"

namespace kelvo {
namespace {

void RemoveListed(const IniDocument& removals, IniDocument& chat) {
    for (const std::string& section : removals.SectionNames()) {
        std::vector<std::string> keys = removals.KeyNames(section);
        if (keys.empty()) {
            chat.EraseSection(section);
            continue;
        }
        for (const std::string& key : keys)
            if (chat.ValueExists(section, key)) chat.DeleteKey(section, key);
    }
}

// False at the first key that cannot be written; the keys before it stay.
bool AddMissing(const IniDocument& additions, IniDocument& chat) {
    for (const std::string& section : additions.SectionNames()) {
        for (const std::string& key : additions.KeyNames(section)) {
            if (chat.ValueExists(section, key)) continue;
            if (!chat.WriteString(section, key, additions.ReadString(section, key, ""))) return false;
        }
    }
    return true;
}

// Runs a phase on chat.ini in memory and writes the file once, when the
// phase changed it. False when the phase stopped early or the write failed.
template <class Phase>
bool RunPhase(const std::string& chatPath, Phase phase) {
    IniFile chat(chatPath);
    IniDocument next = chat.Document();
    const bool complete = phase(next);
    if (next.Serialize() == chat.Document().Serialize()) return complete;
    return chat.Change([&](IniDocument& doc) { doc = next; }) && complete;
}

} // namespace

MergeResult MergeSettings(const std::string& folder) {
    const std::string chatPath = folder + "/chat.ini";
    MergeResult result;
    const IniFile removals(folder + "/delchat.ini");
    result.ok = RunPhase(chatPath, [&](IniDocument& chat) {
        RemoveListed(removals.Document(), chat);
        return true;
    });
    if (result.ok) {
        const IniFile additions(folder + "/newchat.ini");
        result.ok = RunPhase(chatPath, [&](IniDocument& chat) { return AddMissing(additions.Document(), chat); });
    }
    if (!result.ok) result.failedPath = chatPath;
    return result;
}

} // namespace kelvo
