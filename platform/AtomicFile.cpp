#include "platform/AtomicFile.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kelvo {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel allows in one path

std::string FolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The file a path names once symbolic links are followed; it need not
// exist. Empty when the links loop or one cannot be read.
std::string FollowLinks(std::string path) {
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return {};
        std::string next(target.data(), static_cast<std::size_t>(n));
        path = next.front() == '/' ? next : FolderOf(path) + "/" + next;
    }
    return {};
}

// A file with no write permission for anyone was made read-only on purpose:
// it is not written even by root, who could.
bool MayWrite(const std::string& file, const struct stat& st) {
    return (st.st_mode & 0222) != 0 && ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0;
}

enum class Beside { Written, Failed, NotPossible };

// The crash-safe way: a temporary file beside the file, renamed over it.
// NotPossible: the folder takes no new file from this user, or the
// replacement could not have the old file's owner.
mode_t ModeFor(const struct stat* old, FileAccess access) {
    if (access == FileAccess::OwnerOnly) return old ? old->st_mode & 0700 : 0600;
    return old ? old->st_mode & 07777 : 0644;
}

Beside WriteBeside(const std::string& file, std::string_view bytes, const struct stat* old, FileAccess access) {
    const std::string folder = FolderOf(file);
    std::string pattern = folder + "/." + NameOf(file) + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return errno == EACCES || errno == EPERM ? Beside::NotPossible : Beside::Failed;
    const auto give_up = [&](Beside result) {
        ::close(fd);
        ::unlink(name.data());
        return result;
    };
    struct stat made {};
    if (::fstat(fd, &made) != 0) return give_up(Beside::Failed);
    if (old && (made.st_uid != old->st_uid || made.st_gid != old->st_gid) &&
        ::fchown(fd, old->st_uid, old->st_gid) != 0)
        return give_up(Beside::NotPossible);
    // mkostemp made the file 0600: the mode changes before any byte goes in.
    if (::fchmod(fd, ModeFor(old, access)) != 0 || !WriteAll(fd, bytes) || ::fsync(fd) != 0) return give_up(Beside::Failed);
    if (::close(fd) != 0 || ::rename(name.data(), file.c_str()) != 0) {
        ::unlink(name.data());
        return Beside::Failed;
    }
    // The rename itself reaches the disk only with the folder.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return Beside::Written;
}

// Rewrites the file itself. Here, and only here, the crash-safety of the
// rename is lost: a crash part-way can leave a file that mixes the old
// bytes and the new. The new bytes go in before the old tail is cut, so a
// crash leaves no empty file.
bool WriteInPlace(const std::string& file, std::string_view bytes, const struct stat& old, FileAccess access) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // One that others could read becomes the owner's alone before the new
    // bytes go in; a file of another owner keeps the mode its owner gave it.
    const mode_t mode = ModeFor(&old, access);
    if (mode != (old.st_mode & 07777)) (void)::fchmod(fd, mode);
    bool ok = WriteAll(fd, bytes) && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0;
    return (::close(fd) == 0) && ok;
}

} // namespace

FileRead ReadWholeFile(const std::string& path, std::string& out, std::size_t maxBytes) {
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? FileRead::Missing : FileRead::Unreadable;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            out.clear();
            return FileRead::Unreadable;
        }
        if (n == 0) break;
        if (static_cast<std::size_t>(n) > maxBytes - out.size()) {
            ::close(fd);
            out.clear();
            out.shrink_to_fit();
            return FileRead::Unreadable;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return FileRead::Loaded;
}

bool ReplaceWholeFile(const std::string& path, std::string_view bytes, FileAccess access) {
    const std::string file = FollowLinks(path);
    if (file.empty()) return false;
    struct stat old {};
    const bool exists = ::stat(file.c_str(), &old) == 0;
    if (exists && (!S_ISREG(old.st_mode) || !MayWrite(file, old))) return false;
    switch (WriteBeside(file, bytes, exists ? &old : nullptr, access)) {
    case Beside::Written: return true;
    case Beside::Failed: return false;
    case Beside::NotPossible: break;
    }
    return exists && WriteInPlace(file, bytes, old, access);
}

} // namespace kelvo
