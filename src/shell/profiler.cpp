/*
 * Builds a text profile from the runtime's per-function call counts and ticks. profileReport takes
 * a fresh snapshot, drops unused entries, sorts them and formats a two-line header plus one
 * fixed-width line per function. profilerText joins up to three such reports, each from its own
 * snapshot, with CRLF line endings and appends totals. initProfiler switches the runtime profiler
 * on once and prints that text to stdout.
 */
#include "shell/profiler.h"

#include <algorithm>
#include <cstdio>

#include "rt/registry.h"
#include "rt/text.h"

namespace shell {

namespace {

struct ProfileLine {
    std::string name;
    unsigned long long calls;
    unsigned long long ticks;
};

// The profile gathered now from the runtime's per-function figures.
std::vector<ProfileLine> gather() {
    std::vector<ProfileLine> out;
    for (const rt::FunctionEntry* f : rt::allFunctions()) out.push_back({f->name, f->calls, f->ticks});
    return out;
}

std::string formatLine(const ProfileLine& p) {
    char buf[160];
    // Seconds are ticks divided by one million, so 2500000 ticks print as 2.500000.
    std::snprintf(buf, sizeof buf, "%-40s %12llu %14llu %12.6f", p.name.c_str(), p.calls, p.ticks,
                  double(p.ticks) / 1e6);
    return buf;
}

void addLines(std::string& out, const std::string& title, ProfileOrder order) {
    out += title + "\r\n";
    for (const auto& l : profileReport(order)) out += l + "\r\n";
}

}  // namespace

std::vector<std::string> profileReport(ProfileOrder order) {
    std::vector<ProfileLine> lines = gather();
    // Time order keeps only entries with ticks; the other orders keep only those with calls.
    std::erase_if(lines, [&](const ProfileLine& p) {
        return order == ProfileOrder::Time ? p.ticks == 0 : p.calls == 0;
    });
    // Descending by count or ticks; stable, so ties keep the runtime's listing order. Name order
    // is ascending.
    std::stable_sort(lines.begin(), lines.end(), [&](const ProfileLine& a, const ProfileLine& b) {
        switch (order) {
            case ProfileOrder::Calls: return a.calls > b.calls;
            case ProfileOrder::Time: return a.ticks > b.ticks;
            default: return a.name < b.name;
        }
    });
    std::vector<std::string> out;
    char head[160];
    std::snprintf(head, sizeof head, "%-40s %12s %14s %12s", "Nombre", "Llamadas", "Ticks",
                  "Segundos");
    out.push_back(head);
    out.push_back(std::string(40, '=') + " " + std::string(12, '=') + " " + std::string(14, '=') +
                  " " + std::string(12, '='));
    for (const auto& p : lines) out.push_back(formatLine(p));
    return out;
}

// Empty when show is off, so initProfiler prints nothing; sections come in calls, name, time order
// whatever flags are set.
std::string profilerText(bool show, bool byTime, bool byCalls, bool byName) {
    if (!show) return {};
    std::string out;
    if (byCalls)
        addLines(out, "Todos los metodos y funciones llamados una o mas veces, ordenados por LLAMADAS",
                 ProfileOrder::Calls);
    if (byName)
        addLines(out, "Todos los metodos y funciones llamados una o mas veces, ordenados por NOMBRE",
                 ProfileOrder::Name);
    if (byTime)
        addLines(out, "Todos los metodos y funciones llamados una o mas veces, ordenados por TIEMPO",
                 ProfileOrder::Time);
    // Totals cover every function, including those the reports dropped.
    unsigned long long calls = 0, ticks = 0;
    for (const auto& p : gather()) {
        calls += p.calls;
        ticks += p.ticks;
    }
    out += "## Totals ######\r\n";
    out += "    Total Calls  : " + rt::str(double(calls)) + "\r\n";
    out += "    Total Ticks  : " + rt::str(double(ticks)) + "\r\n";
    out += "    Total Seconds: " + rt::str(double(ticks) / 1e6, 6) + "\r\n";
    return out;
}

void initProfiler(bool show, bool byTime, bool byCalls, bool byName) {
    // The profile object lives from the first call on; the runtime's profiler stays on.
    static bool created = false;
    // Only the first call switches profiling on; later calls just print.
    if (!created) {
        rt::setProfiler(true);
        created = true;
    }
    std::string text = profilerText(show, byTime, byCalls, byName);
    if (text.empty()) return;
    // Flushed so the report appears at once, even if stdout is buffered.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace shell
