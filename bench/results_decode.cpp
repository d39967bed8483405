// Decoding a large query-result block: into a cursor and into a DBF table, against a baseline
// that only slices the rows into field texts. Before the timings, the heap taken by one decoded
// cursor is measured and reported against the block's size. A table is closed inside the
// timed region (its header rewritten, its last records flushed), as the program's start-up
// closes it. Five repetitions each, interleaved; then min / median / max and the ratios of
// the medians to the baseline (goal: the table with its index at most 10x).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "rt/date.h"
#include "rt/registry.h"
#include "rt/table.h"
#include "results/decoders.h"
#include "results/result_block.h"
#include "summary.h"

namespace {

constexpr int kRows = 100000;

struct F {
    char type;
    int width;
    int decimals;
    const char* name;
};

// Twelve fields, 149 bytes a row.
const std::vector<F> kFields = {
    {'C', 10, 0, "CODIGO"}, {'C', 25, 0, "NOMBRE"}, {'C', 40, 0, "DESCRIP"}, {'C', 20, 0, "ZONA"},
    {'N', 10, 2, "MONTO"},  {'N', 12, 2, "SALDO"},  {'N', 6, 0, "CANT"},     {'N', 4, 0, "NIVEL"},
    {'D', 10, 0, "FECHA"},  {'D', 10, 0, "VENCE"},  {'L', 1, 0, "ACTIVO"},   {'L', 1, 0, "PAGADO"},
};

std::string i16(int v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }

std::string pad(std::string s, size_t w, bool left = false) {
    if (s.size() >= w) return s.substr(0, w);
    return left ? std::string(w - s.size(), ' ') + s : s + std::string(w - s.size(), ' ');
}

const std::string& block() {
    static const std::string b = [] {
        std::string s = i16(static_cast<int>(kFields.size())) + i16(0);
        for (const F& f : kFields) s += std::string(1, f.type) + i16(f.width) + i16(f.decimals);
        for (const F& f : kFields) s += pad(f.name, 10);
        char buf[64];
        for (int r = 0; r < kRows; ++r) {
            std::snprintf(buf, sizeof buf, "C%07d", r);
            s += pad(buf, 10);
            s += pad("Agencia numero " + std::to_string(r % 977), 25);
            s += pad("Descripcion de la jugada " + std::to_string(r), 40);
            s += pad("Zona " + std::to_string(r % 31), 20);
            std::snprintf(buf, sizeof buf, "%10.2f", (r % 10000) * 1.25);
            s += buf;
            std::snprintf(buf, sizeof buf, "%12.2f", -(r % 5000) * 3.5);
            s += buf;
            s += pad(std::to_string(r % 999999), 6, true);
            s += pad(std::to_string(r % 10), 4, true);
            std::snprintf(buf, sizeof buf, "%02d/%02d/20%02d", 1 + r % 28, 1 + r % 12, r % 30);
            s += buf;
            s += r % 7 ? "15/08/2025" : "  /  /    ";
            s += r % 2 ? "1" : "0";
            s += r % 3 ? "1" : "0";
        }
        return s;
    }();
    return b;
}

// Slices every row into its field texts and does nothing more.
void BM_SliceBaseline(benchmark::State& state) {
    const std::string& b = block();
    results::BlockLayout layout = results::parseBlock(b);
    for (auto _ : state) {
        size_t fields = 0;
        for (size_t at = 0; at < layout.rows.size(); at += static_cast<size_t>(layout.rowWidth)) {
            std::vector<std::string> texts;
            texts.reserve(layout.columns.size());
            size_t pos = at;
            for (const results::Column& c : layout.columns) {
                texts.emplace_back(layout.rows.substr(pos, static_cast<size_t>(c.width)));
                pos += static_cast<size_t>(c.width);
            }
            fields += texts.size();
            benchmark::DoNotOptimize(texts.data());
        }
        benchmark::DoNotOptimize(fields);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(b.size()));
}

void BM_DecodeToCursor(benchmark::State& state) {
    const std::string& b = block();
    for (auto _ : state) {
        rt::Value c = results::str2Cursor(b);
        benchmark::DoNotOptimize(c);
        state.PauseTiming();  // the cursor's release is not part of decoding
        c = rt::Value();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(b.size()));
}

void decodeToDbf(benchmark::State& state, bool index) {
    const std::string& b = block();
    for (auto _ : state) {
        results::str2Dbf(b, "bench", index);
        rt::dbCloseAll();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(b.size()));
}

void BM_DecodeToDbf(benchmark::State& state) { decodeToDbf(state, false); }
void BM_DecodeToDbfWithIndex(benchmark::State& state) { decodeToDbf(state, true); }

BENCHMARK(BM_SliceBaseline)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_DecodeToCursor)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_DecodeToDbf)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_DecodeToDbfWithIndex)->Unit(benchmark::kMillisecond)->Repetitions(5);

long maxRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

size_t heapInUse() {
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// The heap one decoded cursor holds, and the growth of the peak resident size while decoding.
void reportCursorMemory() {
    const std::string& b = block();
    malloc_trim(0);
    size_t heap0 = heapInUse();
    long rss0 = maxRssKb();
    {
        rt::Value c = results::str2Cursor(b);
        size_t held = heapInUse() - heap0;
        long peak = (maxRssKb() - rss0) * 1024;
        std::printf("block: %zu bytes, %d rows of %zu fields\n", b.size(), kRows, kFields.size());
        std::printf("cursor heap held: %zu bytes = %.2fx the block\n", held,
                    static_cast<double>(held) / static_cast<double>(b.size()));
        std::printf("peak resident growth while decoding: %ld bytes = %.2fx the block\n", peak,
                    static_cast<double>(peak) / static_cast<double>(b.size()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    rt::registerSurface();
    rt::setEpoch(2000);
    std::string dir = std::filesystem::temp_directory_path() / ("results_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(dir + "/temp");
    std::filesystem::current_path(dir);
    block();
    reportCursorMemory();

    bench::initialize(argc, argv);
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    std::printf("\n%-40s %8s %8s %8s\n", "ratio to the slicing baseline", "min", "median", "max");
    for (const char* name : {"BM_DecodeToCursor", "BM_DecodeToDbf", "BM_DecodeToDbfWithIndex"}) {
        if (!reporter.has(name) || !reporter.has("BM_SliceBaseline")) continue;
        bench::Spread q = reporter.ratioSpread(name, "BM_SliceBaseline");
        std::printf("%-40s %8.2f %8.2f %8.2f\n", name, q.min, reporter.ratio(name, "BM_SliceBaseline"), q.max);
    }
    benchmark::Shutdown();
    rt::dbCloseAll();
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);
    return 0;
}
