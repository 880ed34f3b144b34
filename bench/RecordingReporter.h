#pragma once

// The console report of the Google Benchmark programs, keeping each run's rate for the ratio
// table they print after it. Apart from BenchSupport.h, as only these programs link the library.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace kora486::bench {

/// The console report, plus the items per second of every run kept by name for the ratio table.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    RecordingReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions the median stands for the family; it arrives after the runs.
            const bool usable = run.run_type == Run::RT_Iteration || run.aggregate_name == "median";
            const auto rate = run.counters.find("items_per_second");
            if (usable && !run.error_occurred && rate != run.counters.end()) {
                itemsPerSecond_[run.run_name.function_name] = rate->second.value;
            }
        }
    }

    /// The rate of the run called `name`, in millions of items per second; 0 when it did not run.
    double MegaItemsPerSecond(const std::string& name) const {
        const auto found = itemsPerSecond_.find(name);
        return found == itemsPerSecond_.end() ? 0.0 : found->second / 1e6;
    }

private:
    std::map<std::string, double> itemsPerSecond_;
};

/// The rest of such a program's main, once its benchmarks are registered: runs those the command
/// line picks, with the console report, then prints the table; 1 for an unknown argument.
template <typename PrintTable>
int RunWithRatios(int argc, char** argv, PrintTable printTable) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printTable(reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace kora486::bench
