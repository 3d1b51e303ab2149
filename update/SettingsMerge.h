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
// Each phase is made in memory and written to chat.ini once, at its end
// (and not at all when it changed nothing). A write that fails stops the
// merge: the phases before it stay in the file, the failed one leaves no
// trace. A key that cannot be written ends its phase there; the keys
// before it are written.

#include <string>

namespace kelvo {

struct MergeResult {
    bool ok = true;
    std::string failedPath;  // chat.ini, when a write failed
};

// The three files are delchat.ini, chat.ini and newchat.ini in `folder`.
MergeResult MergeSettings(const std::string& folder);

} // namespace kelvo
