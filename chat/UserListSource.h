#pragma once
// The user list as the chat logic reads it: its entries in display order,
// each a copy of a peer-table entry with the list's own selection state.

#include <string>
#include <vector>

#include "net/PeerStatus.h"

namespace kelvo {

struct UserEntry {
    std::string Caption; // the nick as the list shows it
    std::string Nick;
    std::string Address;
    PeerStatus Status = PeerStatus::Active;
    std::string StatusText;
    bool Selected = false;
};

class UserListSource {
public:
    virtual ~UserListSource() = default;
    virtual std::vector<UserEntry> Entries() const = 0;
};

} // namespace kelvo
