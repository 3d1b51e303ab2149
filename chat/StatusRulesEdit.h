#pragma once
// The settings dialog's program rules (section STATES): program = status,
// "Descr_" + program = the description sent with it. The grid shows the
// list as it stands; these operations change it. Keys are unique, letter
// case ignored, as chat.ini reads them.

#include <string>
#include <string_view>
#include <vector>

#include "chat/InputPrompt.h"
#include "platform/IniDocument.h"

namespace kelvo {

class MessageCatalogue;

// Adding a program, with the file the user chose (a path in the file system's
// encoding): the rule file name = 4 (do not disturb until the user picks
// another value), then its description, asked with the catalogue text
// "Descr" and offering the file name (a cancel keeps the offer). A program
// that has rules already keeps its rows, which take the new values. A name
// that cannot be a chat.ini key (it would stop the save of every rule after
// it) is not added. False when nothing was added.
bool AddProgramRule(std::vector<IniKeyValue>& rules, const std::string& chosenFile,
                    const MessageCatalogue& catalogue, const AskText& ask);

// Deleting the rule on a row (-1: none selected): the row and its "Descr_" row go;
// "state4" and "state5" stay. False when nothing changed.
bool DeleteProgramRule(std::vector<IniKeyValue>& rules, int row);

// Moving a rule up or down: the row changes places with its
// neighbour; the grid's selection stays on the same row number.
bool MoveRuleUp(std::vector<IniKeyValue>& rules, int row);
bool MoveRuleDown(std::vector<IniKeyValue>& rules, int row);

// The values the rule grid offers for a key: "1", "4", "5", none for "state4", "state5"
// and the "Descr_" rows.
std::vector<std::string> RulePickList(std::string_view key);

} // namespace kelvo
