// Plays the running kelvo of a portable copy in the end-to-end update test:
// reads the folder's chat.ini as the program does, starts the update with
// its own process id, prints the outcome and the launcher's id, then stays
// LINGER seconds before it ends, as a program whose shutdown takes a while.
// Its last act is the line "old ended" in the folder's runs.log.
//
//   self_update_probe FOLDER WAIT_SECONDS LINGER_SECONDS

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/IniFile.h"
#include "update/SelfUpdate.h"

namespace {

const char* StatusName(kelvo::SelfUpdateStatus status) {
    switch (status) {
    case kelvo::SelfUpdateStatus::Started: return "Started";
    case kelvo::SelfUpdateStatus::NoServer: return "NoServer";
    case kelvo::SelfUpdateStatus::UnusableSettings: return "UnusableSettings";
    case kelvo::SelfUpdateStatus::CannotCreateFile: return "CannotCreateFile";
    case kelvo::SelfUpdateStatus::CannotStart: return "CannotStart";
    }
    return "?";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: self_update_probe FOLDER WAIT_SECONDS LINGER_SECONDS\n");
        return 2;
    }
    const std::string folder = argv[1];
    kelvo::IniFile chat(folder + "/chat.ini");
    kelvo::SelfUpdateRequest request;
    request.ProgramFolder = folder;
    request.ProcessId = ::getpid();
    request.Settings = kelvo::ReadUpdateSettings(chat.Document());
    request.Language = chat.Document().ReadString("Main", "Language", "russian.lng");
    request.CloseWaitSeconds = std::atoi(argv[2]);

    kelvo::SelfUpdateResult result = kelvo::StartSelfUpdate(request);
    std::printf("%s %ld %s%s\n", StatusName(result.Status), result.LauncherPid, result.Path.c_str(),
                result.Error.c_str());
    std::fflush(stdout);

    ::sleep(static_cast<unsigned>(std::atoi(argv[3])));
    std::ofstream(folder + "/runs.log", std::ios::app) << "old ended\n";
    return result.Status == kelvo::SelfUpdateStatus::Started ? 0 : 1;
}
