/*
 * Builds ready-made channel lines and opens stores on one path per test, so a test can close a
 * store and open another on the same file to see what was kept.
 */
#pragma once
// A history file in a fresh folder, and lines to put in it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "history/HistoryStore.h"
#include "platform/temp_folder.h"

namespace kelvo {

inline constexpr int64_t kNoon = 1'750'000'000'000; // local wall-clock ms

inline HistoryLine ChannelLine(const std::string& channel, const std::string& text, int64_t time = kNoon) {
    HistoryLine line;
    line.time = time;
    line.kind = HistoryKind::ChannelLine;
    line.place = HistoryPlace::Channel(channel);
    line.senderNick = "ann";
    line.senderAddress = "192.0.2.7";
    line.markup = "#^0000FF<ann> #^000000" + text;
    line.plainText = "<ann> " + text;
    return line;
}

class HistoryOnDisk : public ::testing::Test {
protected:
    std::string Path() const { return folder.File("history.sqlite"); }

    std::unique_ptr<HistoryStore> OpenStore() {
        auto opened = HistoryStore::Open(Path());
        // An EXPECT does not end the test, so a failed open still returns its pointer; a caller
        // that goes on must check it.
        EXPECT_TRUE(opened.Ok()) << opened.status.detail;
        return std::move(opened.value);
    }

    TempFolder folder;
};

inline std::ostream& operator<<(std::ostream& out, HistoryFault fault) { return out << static_cast<int>(fault); }

} // namespace kelvo
