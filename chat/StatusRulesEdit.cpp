/*
 * Edits the list of program rules in memory; nothing here writes chat.ini. A rule and its
 * description are separate rows tied together by name, so adding and deleting handle both. Row
 * order matters for the rules, since StatusModes lets the last matching one win.
 */
#include "chat/StatusRulesEdit.h"

#include <filesystem>
#include <utility>

#include "chat/MessageCatalogue.h"
#include "chat/Settings.h"
#include "platform/cp1251.h"

namespace kelvo {
namespace {

bool IsStateKey(std::string_view key) {
    return Cp1251EqualNoCase(key, "state4") || Cp1251EqualNoCase(key, "state5");
}


// An existing key keeps its row and so its rank among the rules; a new one goes to the end, where
// it outranks the others.
void Put(std::vector<IniKeyValue>& rows, const std::string& key, std::string value) {
    auto it = FindKeyNoCase(rows, key);
    if (it != rows.end())
        it->second = std::move(value);
    else
        rows.emplace_back(key, std::move(value));
}

bool ValidRow(const std::vector<IniKeyValue>& rows, int row) {
    // The sign is tested before the cast, which would turn -1 into a huge number.
    return row >= 0 && static_cast<std::size_t>(row) < rows.size();
}

} // namespace

bool AddProgramRule(std::vector<IniKeyValue>& rules, const std::string& chosenFile,
                    const MessageCatalogue& catalogue, const AskText& ask) {
    const std::string name = Utf8ToCp1251(std::filesystem::path(chosenFile).filename().string());
    const std::string descrKey = std::string(kDescrPrefix) + name;
    const IniDocument ini;
    // Both keys are tested before the first Put, so a refusal leaves the list untouched.
    if (name.empty() || !ini.IsWritableKeyName(name) || !ini.IsWritableKeyName(descrKey)) return false;
    Put(rules, name, "4");
    const std::string title = catalogue.Text("Descr");
    const InputPrompt prompt{title, title + " " + name, name};
    std::optional<std::string> answer = ask ? ask(prompt) : std::nullopt;
    Put(rules, descrKey, answer ? *answer : prompt.Initial);
    return true;
}

bool DeleteProgramRule(std::vector<IniKeyValue>& rules, int row) {
    if (!ValidRow(rules, row) || IsStateKey(rules[row].first)) return false;
    // The key is built before the erase, while the row still names its program. Deleting
    // "game.exe" also removes "Descr_game.exe".
    const std::string descrKey = std::string(kDescrPrefix) + rules[row].first;
    rules.erase(rules.begin() + row);
    auto descr = FindKeyNoCase(rules, descrKey);
    if (descr != rules.end()) rules.erase(descr);
    return true;
}

bool MoveRuleUp(std::vector<IniKeyValue>& rules, int row) {
    if (!ValidRow(rules, row) || row == 0) return false;
    // Only this row moves; its description is found by name, wherever it stands.
    std::swap(rules[row], rules[row - 1]);
    return true;
}

bool MoveRuleDown(std::vector<IniKeyValue>& rules, int row) {
    if (!ValidRow(rules, row) || static_cast<std::size_t>(row) + 1 == rules.size()) return false;
    std::swap(rules[row], rules[row + 1]);
    return true;
}

std::vector<std::string> RulePickList(std::string_view key) {
    // Descriptions are free text, so they get no list.
    if (IsStateKey(key) || Cp1251StartsWithNoCase(key, kDescrPrefix)) return {};
    return {"1", "4", "5"};
}

} // namespace kelvo
