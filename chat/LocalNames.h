#pragma once
// The login name and the computer name, for the default nick and the
// default self-description.

#include <string>

namespace kelvo {

// The name of the logged-in user, or "Unknown" when it cannot be read.
std::string LocalUserName();
// The host name, or "Unknown" when it cannot be read.
std::string LocalComputerName();

} // namespace kelvo
