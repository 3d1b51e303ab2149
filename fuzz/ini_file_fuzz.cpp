// Arbitrary bytes as chat.ini on disk, reached directly or through a
// symbolic link, writable or read-only (the first byte chooses). Every key
// reads; a write of the first line's text as a key of [Topics] either is
// refused, leaving the file as it was, or reads back once the file is
// opened again; a read-only file is never written; the link stays a link;
// and no temporary file is ever left in either folder.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/IniFile.h"

namespace {

namespace fs = std::filesystem;

std::string folder;

void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "ini_file_fuzz: %s\n", what);
    std::abort();
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int Entries(const std::string& path) {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(path)) ++n;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Memory-backed when there is such a folder: every write is flushed.
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/kelvo-ini-fuzz-XXXXXX";
    Check(::mkdtemp(pattern.data()) != nullptr, "no folder to work in");
    folder = pattern;
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(folder, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool linked = data[0] & 1;
    const bool readOnly = data[0] & 2;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder + "/kept");
    const std::string path = folder + "/chat.ini";
    const std::string file = linked ? folder + "/kept/real.ini" : path;
    std::ofstream(file, std::ios::binary) << bytes;
    if (readOnly) ::chmod(file.c_str(), 0444);
    if (linked) fs::create_symlink("kept/real.ini", path);

    kelvo::IniFile ini(path);
    Check(ini.State() == kelvo::FileRead::Loaded, "the file did not load");
    const kelvo::IniDocument& doc = ini.Document();
    for (const std::string& section : doc.SectionNames())
        for (const std::string& key : doc.KeyNames(section))
            Check(doc.ValueExists(section, key), "a listed key is not there");

    const std::size_t cut = bytes.find('\n');
    const std::string key = bytes.substr(0, std::min(cut, bytes.size()));
    const std::string value = cut == std::string::npos ? std::string() : bytes.substr(cut + 1, 300);
    const bool wrote = ini.WriteString("Topics", key, value);
    if (readOnly) Check(!wrote, "a read-only file was written");
    if (wrote) {
        kelvo::IniFile again(path);
        Check(again.Document().Serialize() == ini.Document().Serialize(), "the file differs from what was written");
        Check(again.Document().ValueExists("Topics", key), "the written key is not there");
    } else {
        Check(Read(file) == bytes, "a refused write changed the file");
    }
    if (linked) Check(fs::is_symlink(path), "the link was replaced");
    Check(Entries(folder) == 2, "a stray file beside chat.ini");
    Check(Entries(folder + "/kept") == (linked ? 1 : 0), "a stray file beside the linked file");
    return 0;
}
