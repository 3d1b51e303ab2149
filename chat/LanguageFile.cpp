#include "chat/LanguageFile.h"

#include <algorithm>
#include <filesystem>

#include "platform/AtomicFile.h"

namespace kelvo {

std::string LanguageFileName(std::string_view language) {
    std::size_t slash = language.find_last_of("/\\");
    if (slash != std::string_view::npos) language.remove_prefix(slash + 1);
    if (language == "." || language == "..") return {};
    return std::string(language);
}

IniDocument LoadLanguageFile(const std::string& folder, std::string_view language) {
    std::string name = LanguageFileName(language);
    std::string bytes;
    if (name.empty() || ReadWholeFile(folder + "/" + name, bytes) != FileRead::Loaded)
        return IniDocument(IniDocument::Comments::Semicolon);
    return IniDocument::Parse(bytes, IniDocument::Comments::Semicolon);
}

std::vector<std::string> ListLanguageFiles(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file(ec) || entry.path().extension() != ".lng") continue;
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace kelvo
