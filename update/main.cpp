// update: merges the settings of a new version into chat.ini. Started by the
// update script without arguments; its files lie beside its own executable.
// It runs in that script's terminal, so a failure is reported there.

#include <cstdio>

#include "platform/ProgramFolder.h"
#include "update/SettingsMerge.h"

int main() {
    kelvo::MergeResult result = kelvo::MergeSettings(kelvo::ExecutableFolder());
    if (!result.ok) {
        std::fprintf(stderr, "Unable to write to %s\n", result.failedPath.c_str());
        return 1;
    }
    return 0;
}
