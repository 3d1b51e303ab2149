/*
 * Turns the numbered folders under a process root into program names. The listing keeps folders
 * whose names are process ids and sorts them; each is then asked for its executable link, and for
 * its command name only when that link yields nothing. What remains is converted from UTF-8 to
 * Windows-1251.
 */
#include "platform/RunningPrograms.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <utility>

#include "platform/cp1251.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

// At most ten digits, so the std::stoull in ListRunningPrograms can neither throw nor overflow.
bool IsProcessId(const std::string& name) {
    return !name.empty() && name.size() <= 10 &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The link's last path part; empty when the link cannot be read.
std::string ExecutableName(const fs::path& processFolder) {
    char target[4096];
    const std::string link = (processFolder / "exe").string();
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    // readlink cuts a long target without saying so, so a full buffer counts as unreadable and
    // CommandName takes over.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return {};
    std::string_view path(target, static_cast<std::size_t>(n));
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.ends_with(kDeleted)) path.remove_suffix(kDeleted.size());
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string CommandName(const fs::path& processFolder) {
    std::ifstream in(processFolder / "comm", std::ios::binary);
    std::string name;
    std::getline(in, name);
    return name;
}

} // namespace

std::vector<std::string> ListRunningPrograms(const std::string& procRoot) {
    std::vector<std::pair<std::uint64_t, fs::path>> processes;
    std::error_code ec;
    for (fs::directory_iterator it(procRoot, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (IsProcessId(name)) processes.emplace_back(std::stoull(name), it->path());
    }
    // Ids compare as numbers: 9 comes before 10, which sorting by folder name would reverse.
    std::sort(processes.begin(), processes.end());

    std::vector<std::string> names;
    for (const auto& [id, folder] : processes) {
        std::string name = ExecutableName(folder);
        if (name.empty()) name = CommandName(folder);
        if (!name.empty()) names.push_back(Utf8ToCp1251(name));
    }
    return names;
}

} // namespace kelvo
