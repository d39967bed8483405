// HB_JSONENCODE and HB_JSONDECODE against nlohmann::json on the same 10 MB document.
//
// The document is an array of ticket-like records (hashes with texts, whole and decimal
// numbers, logicals, null, nested arrays and hashes, escapes and UTF-8 bytes in texts), in the
// compact form with members in byte order of the keys, which is what both encoders write. Before
// timing, the run checks that both encoders give that very text from what their decoders read,
// so that each pair of benchmarks does the same work:
//   BM_EncodeRuntime    HB_JSONENCODE of the decoded document (by name, as a module calls it)
//   BM_EncodeNlohmann   nlohmann::json::dump() of the parsed document
//   BM_DecodeRuntime    HB_JSONDECODE of the text
//   BM_DecodeNlohmann   nlohmann::json::parse() of the text
// The decoded values are released outside the timed region for both decoders. Ten repetitions
// each, interleaved; then min / median / max of each, and the ratios of the runtime's medians to
// nlohmann's (goal: at most 1.0 for both).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "rt/registry.h"
#include "summary.h"

namespace {

constexpr size_t kTargetBytes = 10 * 1000 * 1000;

const char* const kPicks[] = {"Local", "Visitante", "Empate", "Más de 2.5", "Menos de 2.5",
                              "Sí \"anota\"", "Línea\t1"};
const char* const kAgencies[] = {"Agencia Central", "Taquilla Norte", "Sucursal Peña", "Kiosko 12"};

// A number as both encoders write it: whole ones without a decimal part.
nlohmann::json number(double d) {
    long long whole = static_cast<long long>(d);
    return static_cast<double>(whole) == d ? nlohmann::json(whole) : nlohmann::json(d);
}

// The document, built as a nlohmann value and written out compact.
const std::string& documentText() {
    static const std::string text = [] {
        nlohmann::json records = nlohmann::json::array();
        size_t size = 0;
        for (int r = 0; size < kTargetBytes; ++r) {
            nlohmann::json bets = nlohmann::json::array();
            for (int b = 0; b < 1 + r % 4; ++b)
                bets.push_back({{"game", 1000 + (r * 7 + b) % 5000},
                                {"odds", number(1.05 + ((r + b * 13) % 400) * 0.05)},
                                {"pick", kPicks[(r + b) % 7]},
                                {"stake", number(((r * 3 + b) % 200) * 2.5)}});
            nlohmann::json rec = {
                {"agency", kAgencies[r % 4]},
                {"amount", number((r % 10000) * 1.25)},
                {"bets", bets},
                {"code", "T" + std::to_string(10000000 + r)},
                {"customer", {{"id", r % 9973}, {"name", "Cliente número " + std::to_string(r % 977)}}},
                {"note", r % 5 ? nlohmann::json() : nlohmann::json("pagar en caja\r\nfirma: \\ok/")},
                {"paid", r % 3 == 0},
                {"printed", r % 2 == 1},
                {"stamp", 1700000000LL + r * 37},
                {"tax", number(-(r % 500) * 0.01)},
            };
            size += rec.dump().size() + 1;
            records.push_back(std::move(rec));
        }
        return records.dump();
    }();
    return text;
}

// The document as HB_JSONDECODE gives it, decoded once.
const rt::Value& decodedDocument() {
    static const rt::Value doc = [] {
        rt::Args a{rt::Value(documentText()), rt::Value()};
        rt::call("HB_JSONDECODE", a);
        return a[1];
    }();
    return doc;
}

// Both encoders must give back the document's own text.
bool sameWorkOnBothSides() {
    const std::string& text = documentText();
    rt::Args a{rt::Value(text), rt::Value()};
    long long read = rt::call("HB_JSONDECODE", a).integer();
    std::string ours(rt::call("HB_JSONENCODE", {decodedDocument()}).text());
    std::string theirs = nlohmann::json::parse(text).dump();
    bool ok = read == static_cast<long long>(text.size()) && ours == text && theirs == text;
    if (!ok) {
        size_t at = 0;
        while (at < text.size() && at < ours.size() && ours[at] == text[at]) ++at;
        std::fprintf(stderr, "the encoders do not give the document back (runtime differs at %zu: %s)\n",
                     at, text.substr(at > 40 ? at - 40 : 0, 80).c_str());
    }
    return ok;
}

void BM_EncodeRuntime(benchmark::State& state) {
    const rt::Value& doc = decodedDocument();
    for (auto _ : state) {
        rt::Value json = rt::call("HB_JSONENCODE", {doc});
        benchmark::DoNotOptimize(json);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(documentText().size()));
}

void BM_EncodeNlohmann(benchmark::State& state) {
    static const nlohmann::json doc = nlohmann::json::parse(documentText());
    for (auto _ : state) {
        std::string json = doc.dump();
        benchmark::DoNotOptimize(json);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(documentText().size()));
}

void BM_DecodeRuntime(benchmark::State& state) {
    const rt::Value text(documentText());
    for (auto _ : state) {
        rt::Args a{text, rt::Value()};
        benchmark::DoNotOptimize(rt::call("HB_JSONDECODE", a));
        state.PauseTiming();  // releasing the decoded value is not part of decoding
        a.clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(documentText().size()));
}

void BM_DecodeNlohmann(benchmark::State& state) {
    const std::string& text = documentText();
    for (auto _ : state) {
        nlohmann::json doc = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(doc);
        state.PauseTiming();
        doc = nlohmann::json();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(documentText().size()));
}

BENCHMARK(BM_EncodeRuntime)->Unit(benchmark::kMillisecond)->Repetitions(10);
BENCHMARK(BM_EncodeNlohmann)->Unit(benchmark::kMillisecond)->Repetitions(10);
BENCHMARK(BM_DecodeRuntime)->Unit(benchmark::kMillisecond)->Repetitions(10);
BENCHMARK(BM_DecodeNlohmann)->Unit(benchmark::kMillisecond)->Repetitions(10);

}  // namespace

int main(int argc, char** argv) {
    rt::registerSurface();
    std::printf("document: %zu bytes\n", documentText().size());
    if (!sameWorkOnBothSides()) return 1;

    bench::initialize(argc, argv);
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    std::printf("\n%-40s %8s %8s %8s\n", "ratio of the runtime to nlohmann::json", "min", "median", "max");
    for (const char* what : {"Encode", "Decode"}) {
        std::string ours = std::string("BM_") + what + "Runtime";
        std::string theirs = std::string("BM_") + what + "Nlohmann";
        if (!reporter.has(ours) || !reporter.has(theirs)) continue;
        bench::Spread q = reporter.ratioSpread(ours, theirs);
        std::printf("%-40s %8.2f %8.2f %8.2f\n", what, q.min, reporter.ratio(ours, theirs), q.max);
    }
    benchmark::Shutdown();
    return 0;
}
