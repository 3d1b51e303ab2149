// kelvo-peer: a headless Kelvo peer (see PeerHelpText for its options,
// commands and output).

#include <QCoreApplication>

#include <cstdio>

#include "peer/PeerApp.h"
#include "peer/PeerOptions.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    kelvo::PeerOptions options;
    std::string error;
    // A bad command line ends with code 2 and a failed start with 1, so scripts can tell them
    // apart.
    if (!kelvo::ParsePeerOptions(args, options, error)) {
        std::fprintf(stderr, "kelvo-peer: %s (see --help)\n", error.c_str());
        return 2;
    }
    if (options.Help) {
        std::fputs(kelvo::PeerHelpText().c_str(), stdout);
        return 0;
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("kelvo-peer");
    // Declared after the application object, so it is destroyed first, while the application still
    // exists.
    kelvo::PeerApp peer;
    if (!peer.Start(options)) return 1;
    return app.exec();
}
