/*
 * The constructor starts the daemon and reads its address and pid through a pipe; callers check
 * Running() before connecting to Address(), since a failed start leaves the object empty.
 */
#pragma once
// A session bus of the test's own: dbus-daemon forked, ended at the end.

#include <QString>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kelvo::testing {

class PrivateBus {
public:
    PrivateBus() {
        FILE* out = ::popen("dbus-daemon --session --fork --nosyslog --print-address=1 --print-pid=1 2>/dev/null", "r");
        if (!out) return;
        char line[512];
        if (std::fgets(line, sizeof line, out)) address_ = Trim(line);
        if (std::fgets(line, sizeof line, out)) pid_ = std::atoi(line);
        ::pclose(out);
    }
    ~PrivateBus() {
        // A pid of 0 would signal the test's own process group, so nothing is sent unless a pid
        // was read.
        if (pid_ > 0) ::kill(pid_, SIGTERM);
    }
    // A copy would end the same daemon twice.
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool Running() const { return !address_.empty() && pid_ > 0; }
    QString Address() const { return QString::fromStdString(address_); }

private:
    static std::string Trim(std::string s) {
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        return s;
    }
    std::string address_;
    int pid_ = 0;
};

} // namespace kelvo::testing
