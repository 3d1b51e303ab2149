#pragma once
// The comma list: the list format of chat.ini values ("Chanels", "MyNiks",
// "CustomColors") and of a message page's recipients and caption.
//
// Splitting: blanks and control characters (codes 1 to 32) before an item are
// skipped. An item that begins with a double quote runs to the next single
// double quote (two double quotes inside stand for one) and may hold commas
// and blanks; any other item runs to the next comma, blank or control
// character. After an item, blanks and control characters are skipped and one
// comma is passed over. A comma at the very end adds one empty item; a comma
// that starts the value or follows another comma gives an empty item. So
// blanks separate items as commas do. A zero byte ends the value.
//
// Joining: items are joined with commas; an item holding a blank, a control
// character, a double quote or a comma is written in double quotes with its
// inner double quotes doubled; a list of exactly one empty item is written as
// two double quotes.

#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

std::vector<std::string> SplitCommaList(std::string_view text);
std::string JoinCommaList(const std::vector<std::string>& items);

} // namespace kelvo
