#pragma once
// The chat lines and smiley table the chat view benchmarks feed a store:
// each line has a time in grey, a nick link and one smiley code.

#include <string>
#include <vector>

#include "view/SmileyImages.h"
#include "view/shipped_smiles.h"

namespace kelvo::bench {

inline std::vector<std::string> ChatLines(int count) {
    static const char* codes[] = {":)", ":(", ":D", ";)", ":P", "8)", ":O", "XD"};
    std::vector<std::string> lines;
    lines.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        lines.push_back("#^666666[12:" + std::to_string(10 + i % 50) + ":00] #^000000:#user" + std::to_string(i % 37) +
                        "^#K: message number " + std::to_string(i) + " says hello " + codes[i % 8] + " to all");
    return lines;
}

// The [smiles] table of the chat.ini beside the program, or a small one.
inline SmileyLines SmileyTable() {
    SmileyLines table = testing::ShippedSmileyTable();
    if (table.empty()) table = {{":)", "0"}, {":(", "1"}, {":D", "2"}, {"_;)", "3"}};
    return table;
}

} // namespace kelvo::bench
