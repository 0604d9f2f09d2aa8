// Runs the workloads and holds the median of each against its target.

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "support/kinds.h"
#include "workloads.h"

namespace {

/// One counter of a workload.
struct Figure {
    std::string workload;
    // A figure given by workload alone means its cost, so {"post"} in a target's floor reads the
    // counter "cost" of "post".
    std::string counter = "cost";
};

/// Collects the counters in place of printing each run.
class Costs final : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            // Under repetitions the library also reports aggregates such as the mean; taken as
            // samples, they would distort the median.
            if (run.run_type != Run::RT_Iteration) continue;
            // function_name is the name as registered, without the "/iterations:1" of the full
            // name, so the keys match those in targets(). Each repetition adds one sample.
            for (const auto& [counter, value] : run.counters)
                samples_[{run.run_name.function_name, counter}].push_back(value);
        }
    }

    /// The sum of the medians; nothing when a filter left one of them out.
    std::optional<double> of(const std::vector<Figure>& figures) {
        // No figures sum to 0, not to nothing: a target without a floor still gets its row.
        double sum = 0;
        for (const auto& figure : figures) {
            // An unknown key gets an empty entry here, which the next line takes as left out.
            auto& samples = samples_[{figure.workload, figure.counter}];
            if (samples.empty()) return std::nullopt;
            std::sort(samples.begin(), samples.end());
            // An even count takes the upper of the two middle samples: of four, the third
            // smallest.
            sum += samples[samples.size() / 2];
        }
        return sum;
    }

private:
    std::map<std::pair<std::string, std::string>, std::vector<double>> samples_;
};

// One row of the table. targets() fills the members by position, so their order matters; a row
// that names only work and workload is REPORTED and cannot be missed.
struct Target {
    enum Rule { RATE_AT_LEAST, COST_AT_MOST, BYTES_AT_MOST, REPORTED };

    std::string work;
    std::string workload;
    std::vector<Figure> floor = {};
    Rule rule = REPORTED;
    // A ratio for the rate and cost rules, bytes for BYTES_AT_MOST.
    double limit = 0;
    /// The rule's ratio (the floor's cost over the work's for a rate, the work's over the floor's
    /// for a cost), when the workload measures it pair by pair; otherwise that of the medians.
    std::optional<Figure> ratio = std::nullopt;
};

// The names must match those in registerWorkloads(), since main() prints no row for a figure
// without samples.
std::vector<Target> targets() {
    std::vector<Target> all;
    for (const char* file : {"plain", "keyed"}) {
        for (const auto& kind : mirelto::test::KINDS) {
            const auto variant = fmt::format("{}/{}", kind.name, file);
            const auto workload = "write/" + variant;
            // Cost and floor come from one workload, and its own "rate" is what the limit of 0.7
            // is held against.
            all.push_back({fmt::format("Stored write, {}, {}", kind.name, file),
                           workload,
                           {{workload, "floor"}},
                           Target::RATE_AT_LEAST,
                           0.7,
                           Figure{workload, "rate"}});
        }
    }
    all.insert(
        all.end(),
        {
            {"Reply of 100,000 map puts", "reply", {{"insert/batch"}}, Target::RATE_AT_LEAST, 0.3},
            {"Write with 100,000 unsent",
             "unsent/large",
             {{"unsent/small"}},
             Target::COST_AT_MOST,
             1.5},
            {"Queue with 100,000 tombstones",
             "queue/large",
             {{"queue/small"}},
             Target::COST_AT_MOST,
             1.5},
            {"Load of 100,000 operations",
             "load",
             {{"load", "floor"}},
             Target::COST_AT_MOST,
             1.5,
             Figure{"load", "ratio"}},
            {"Sync of 5,000 datatypes",
             "datatypes/large",
             {{"datatypes/small"}},
             Target::COST_AT_MOST,
             1.5},
            {"syncAndWait of one change",
             "sync",
             {{"post"}, {"write/IntCounter/plain", "floor"}},
             Target::COST_AT_MOST,
             10},
            {"Check that a file has not moved", "moved"},
            {"Heap for a map entry", "heap/map", {}, Target::BYTES_AT_MOST, 450},
            {"Heap for a list element", "heap/list", {}, Target::BYTES_AT_MOST, 300},
            {"Memory-only map put", "memory/put"},
            {"Memory-only list append", "memory/append"},
            {"Memory-only insert at random", "memory/insert"},
            {"Memory-only popFront", "memory/pop"},
            {"Write to another's callback", "latency"},
        });
    return all;
}

/// Prints the target's row, and tells whether it is met.
bool report(const Target& target, double cost, double floor, double ratio) {
    const auto row = [&](const std::string& verdict, bool met) {
        const auto reference = target.floor.empty() ? "" : fmt::format("{:.2f} us", floor);
        fmt::print("{:<34}{:>10.2f} {:<2}{:>12}  {}{}\n", target.work, cost,
                   target.rule == Target::BYTES_AT_MOST ? "B" : "us", reference, verdict,
                   met ? "" : "  MISSED");
        return met;
    };
    switch (target.rule) {
        // The unrounded ratio decides: 0.698 against 0.7 prints as "rate 0.70" and is still
        // missed.
        case Target::RATE_AT_LEAST:
            return row(fmt::format("rate {:.2f}, at least {}", ratio, target.limit),
                       ratio >= target.limit);
        case Target::COST_AT_MOST:
            return row(fmt::format("cost {:.2f}, at most {}", ratio, target.limit),
                       ratio <= target.limit);
        case Target::BYTES_AT_MOST:
            return row(fmt::format("at most {}", target.limit), cost <= target.limit);
        default: return row("reported", true);
    }
}

}  // namespace

int main(int argc, char** argv) {
    mirelto::Config::enableFileLog(false);
    mirelto::bench::registerWorkloads();
    // Takes the flags it knows out of argv, so that whatever remains can be reported as
    // unrecognized.
    benchmark::Initialize(&argc, argv);
    Costs costs;
    // Exit code 2 means that nothing was measured: an unknown argument stops before any run, and a
    // filter may match no workload. A missed target gives 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv) ||
        benchmark::RunSpecifiedBenchmarks(&costs) == 0)
        return 2;

    fmt::print("{:<34}{:>13}{:>12}  {}\n", "Work", "Per item", "Floor", "Target");
    bool allMet = true;
    for (const auto& target : targets()) {
        const auto cost = costs.of({{target.workload}});
        const auto floor = costs.of(target.floor);
        // A target left out by a filter gets no row and does not count as missed.
        if (!cost || !floor) continue;
        // A floor of 14 us and a cost of 20 us give a rate of 0.7, or a cost of 1.43. With no
        // floor this divides by 0, but neither BYTES_AT_MOST nor REPORTED reads the result.
        const auto ofMedians =
            target.rule == Target::RATE_AT_LEAST ? *floor / *cost : *cost / *floor;
        const auto ratio = target.ratio ? costs.of({*target.ratio}) : ofMedians;
        if (ratio && !report(target, *cost, *floor, *ratio)) allMet = false;
    }
    return allMet ? 0 : 1;
}
