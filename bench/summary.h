// The console reporter of the benchmarks, plus a summary: for every benchmark (name and
// argument) the minimum, median and maximum over its repetitions of the time per iteration,
// wall and CPU, so that figures and ratios are taken from medians rather than from one run.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct Spread {
    double min = 0, median = 0, max = 0;
};

inline Spread spreadOf(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {v.front(), median, v.back()};
}

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            std::string key = r.run_name.function_name;
            if (!r.run_name.args.empty()) key += "/" + r.run_name.args;
            if (samples_.find(key) == samples_.end()) order_.push_back(key);
            Samples& s = samples_[key];
            s.real.push_back(r.GetAdjustedRealTime());
            s.cpu.push_back(r.GetAdjustedCPUTime());
            s.unit = benchmark::GetTimeUnitString(r.time_unit);
        }
    }

    // Prints the table of spreads; call after the runs.
    void printSummary() const {
        std::printf("\n%-36s %5s %12s %12s %12s %12s  (time per iteration)\n", "benchmark", "runs",
                    "wall min", "wall median", "wall max", "cpu median");
        for (const std::string& key : order_) {
            const Samples& s = samples_.at(key);
            Spread w = spreadOf(s.real), c = spreadOf(s.cpu);
            std::printf("%-36s %5zu %9.3f %-2s %9.3f %-2s %9.3f %-2s %9.3f %-2s\n", key.c_str(),
                        s.real.size(), w.min, s.unit, w.median, s.unit, w.max, s.unit, c.median,
                        s.unit);
        }
    }

    bool has(const std::string& key) const { return samples_.count(key) != 0; }
    Spread wall(const std::string& key) const { return has(key) ? spreadOf(samples_.at(key).real) : Spread{}; }
    Spread cpu(const std::string& key) const { return has(key) ? spreadOf(samples_.at(key).cpu) : Spread{}; }

    // The ratio of the medians of two benchmarks' wall times (0 when either is missing).
    double ratio(const std::string& a, const std::string& b) const {
        double den = wall(b).median;
        return has(a) && den > 0 ? wall(a).median / den : 0;
    }

    // The same ratio taken repetition by repetition (the i-th run of one over the i-th of the
    // other): its spread shows how much the ratio moved while the machine's load did.
    Spread ratioSpread(const std::string& a, const std::string& b) const {
        if (!has(a) || !has(b)) return {};
        const std::vector<double>& x = samples_.at(a).real;
        const std::vector<double>& y = samples_.at(b).real;
        std::vector<double> r;
        for (size_t i = 0; i < x.size() && i < y.size(); ++i)
            if (y[i] > 0) r.push_back(x[i] / y[i]);
        return spreadOf(r);
    }

private:
    struct Samples {
        std::vector<double> real, cpu;
        const char* unit = "";
    };
    std::map<std::string, Samples> samples_;
    std::vector<std::string> order_;
};

// Initializes Google Benchmark with the repetitions of a benchmark interleaved with those of
// the others (unless the command line says otherwise), so that a change in the machine's load
// falls on every benchmark alike rather than on whichever ran at the time.
inline void initialize(int& argc, char** argv) {
    static std::vector<char*> args;
    args.assign(argv, argv + argc);
    bool given = false;
    for (int i = 1; i < argc; ++i)
        given = given || std::string(argv[i]).rfind("--benchmark_enable_random_interleaving", 0) == 0;
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (!given) args.insert(args.begin() + 1, interleave);
    int n = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&n, args.data());
    argc = n;
    for (int i = 0; i <= n; ++i) argv[i] = args[static_cast<size_t>(i)];
}

}  // namespace bench
