#include "update/SettingsMerge.h"

#include "platform/IniFile.h"

namespace kelvo {
namespace {

bool RemoveListed(const IniDocument& removals, IniFile& chat) {
    for (const std::string& section : removals.SectionNames()) {
        std::vector<std::string> keys = removals.KeyNames(section);
        if (keys.empty()) {
            if (!chat.EraseSection(section)) return false;
            continue;
        }
        for (const std::string& key : keys)
            if (chat.Document().ValueExists(section, key)) chat.DeleteKey(section, key);
    }
    return true;
}

bool AddMissing(const IniDocument& additions, IniFile& chat) {
    for (const std::string& section : additions.SectionNames()) {
        for (const std::string& key : additions.KeyNames(section)) {
            if (chat.Document().ValueExists(section, key)) continue;
            if (!chat.WriteString(section, key, additions.ReadString(section, key, ""))) return false;
        }
    }
    return true;
}

} // namespace

MergeResult MergeSettings(const std::string& folder) {
    const std::string chatPath = folder + "/chat.ini";
    MergeResult result;
    {
        IniFile removals(folder + "/delchat.ini");
        IniFile chat(chatPath);
        result.ok = RemoveListed(removals.Document(), chat);
    }
    if (result.ok) {
        IniFile additions(folder + "/newchat.ini");
        IniFile chat(chatPath);
        result.ok = AddMissing(additions.Document(), chat);
    }
    if (!result.ok) result.failedPath = chatPath;
    return result;
}

} // namespace kelvo
