#pragma once
// The window program and its data files, copied into a folder of the test's
// own, as a user's portable copy has them: chat.ini, the language files,
// smiles.bmp and the sounds beside the program.

#include <filesystem>
#include <string>

#include "platform/temp_folder.h"

namespace kelvo::testing {

inline void CopyWindowProgram(const TempFolder& folder) {
    namespace fs = std::filesystem;
    const fs::path bin = fs::path(KELVO_WINDOW_PATH).parent_path();
    fs::copy_file(KELVO_WINDOW_PATH, folder.File("kelvo"));
    for (const auto& entry : fs::recursive_directory_iterator(KELVO_DATA_SOURCE_DIR)) {
        if (!entry.is_regular_file() || entry.path().filename() == "CMakeLists.txt") continue;
        const fs::path relative = fs::relative(entry.path(), KELVO_DATA_SOURCE_DIR);
        fs::create_directories(fs::path(folder.Path()) / relative.parent_path());
        fs::copy_file(bin / relative, fs::path(folder.Path()) / relative);
    }
}

} // namespace kelvo::testing
