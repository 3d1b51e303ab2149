#pragma once
// The settings dialog's bell list (section BELLS): bell number = wave file.
// A file directly in the program folder's "sounds" folder is named by its
// file name alone (the bell sound looks a bare name up there), any other
// by its full path. Numbers are unique: a number given again takes the new
// file in its row.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chat/InputPrompt.h"
#include "platform/IniDocument.h"

namespace kelvo {

class MessageCatalogue;

// An answer to the bell-number question: one to five decimal digits, taken
// as a 16-bit number (above 65535 it wraps around); anything else is asked
// again.
std::optional<std::uint16_t> ParseBellNumber(std::string_view answer);

// The row's value for a chosen file (paths in the file system's encoding;
// the value in Windows-1251).
std::string BellFileValue(const std::string& chosenFile, const std::string& programFolder);

// Adding a bell, with the file the user chose: asks for the number (title and
// prompt the catalogue text "NumBell", offering "0"; a cancel gives "0")
// until the answer is a number, then adds the row.
void AddBell(std::vector<IniKeyValue>& bells, const std::string& chosenFile, const std::string& programFolder,
             const MessageCatalogue& catalogue, const AskText& ask);

// Deleting the bell on a row (-1: none selected). False when nothing changed.
bool DeleteBell(std::vector<IniKeyValue>& bells, int row);

} // namespace kelvo
