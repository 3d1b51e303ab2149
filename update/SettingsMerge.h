#pragma once
// Brings chat.ini up to a new version without touching what the user set.
//
// Phase 1, removals: for every section S of delchat.ini, in file order: when
// S has no keys, the whole section S goes from chat.ini; otherwise each key K
// of S that chat.ini has in S is deleted. The values in delchat.ini are not
// used.
// Phase 2, additions: for every section S of newchat.ini and every key K with
// value V of S, in file order: when chat.ini lacks K in S, K=V is written
// (creating the section, or the file). A key chat.ini has keeps its value.
// Removals come first, so a key named in both files ends up with the value of
// newchat.ini. A missing instruction file changes nothing; a missing chat.ini
// is created by the first addition.
//
// Every erase and write replaces chat.ini at once, so when one fails the
// merge stops with everything before it in the file. A failed key deletion
// is not a failure.

#include <string>

namespace kelvo {

struct MergeResult {
    bool ok = true;
    std::string failedPath;  // chat.ini, when a write failed
};

// The three files are delchat.ini, chat.ini and newchat.ini in `folder`.
MergeResult MergeSettings(const std::string& folder);

} // namespace kelvo
