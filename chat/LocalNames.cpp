#include "chat/LocalNames.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "platform/cp1251.h"

namespace kelvo {

namespace {
// The names are shown to peers: keep them at the length the other side
// expects and in the program's 8-bit texts.
constexpr size_t kNameLimit = 254;

std::string Clip(std::string name) {
    name = Utf8ToCp1251(name);
    if (name.size() > kNameLimit) name.resize(kNameLimit);
    return name;
}
} // namespace

std::string LocalUserName() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_name == nullptr || found->pw_name[0] == '\0')
        return "Unknown";
    return Clip(found->pw_name);
}

std::string LocalComputerName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "Unknown";
    return Clip(name);
}

} // namespace kelvo
