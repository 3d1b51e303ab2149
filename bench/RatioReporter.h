#pragma once
// The console reporter of Google Benchmark that also keeps each run's CPU
// time per iteration, so that a benchmark can print ratios against a floor
// measured in the same run.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace kelvo {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                nanos[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
    // CPU nanoseconds per iteration, by the run's full name.
    std::map<std::string, double> nanos;

    // The time of the first run whose name starts with `measured` over that
    // of the first whose name starts with `floor`; -1 when one is missing.
    double Ratio(const std::string& measured, const std::string& floor) const {
        for (const auto& [name, time] : nanos)
            if (name.rfind(measured, 0) == 0)
                for (const auto& [floorName, floorTime] : nanos)
                    if (floorName.rfind(floor, 0) == 0 && floorTime > 0) return time / floorTime;
        return -1;
    }
};

} // namespace kelvo
