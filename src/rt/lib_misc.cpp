// The runtime's small functions for run-time modules: MEMORY, HB_GCALL, CEILING, HB_RANDOM
// and CSTR.
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "rt/date.h"
#include "rt/gc.h"
#include "rt/registry.h"
#include "rt/text.h"

namespace rt {

namespace {

const Value& arg(const Args& a, size_t i) {
    static const Value none;
    return i < a.size() ? a[i] : none;
}

// What MEMORY(n) asks for (the runtime's numbering).
enum MemoryQuery : long long {
    kMemChar = 0,    // free space for values, KB
    kMemBlock = 1,   // largest text, KB
    kMemRun = 2,     // free for a child program, KB
    kMemVm = 101,    // virtual memory free, KB
    kMemSwap = 105,  // free swap, KB
    kMemUsed = 1001,     // memory the program uses, bytes
    kMemUsedMax = 1002,  // the most it has used, bytes
};

// A line "Name:   123 kB" of /proc/meminfo, in KB; -1 when missing.
long long meminfoKb(const char* name) {
    std::ifstream in("/proc/meminfo");
    std::string key;
    long long kb = 0;
    std::string unit;
    while (in >> key >> kb) {
        std::getline(in, unit);
        if (key.size() > 1 && key.back() == ':' && key.compare(0, key.size() - 1, name) == 0)
            return kb;
    }
    return -1;
}

// On Linux: the free figures are the memory available to new allocations without swapping
// (MemAvailable, which counts reclaimable cache; the kernel's free figure where that line is
// missing); virtual memory adds the free swap; used is the program's resident size now and at
// its peak. Queries the runtime answers only on other systems give 0.
double memoryFigure(long long query) {
    struct sysinfo si {};
    bool haveInfo = sysinfo(&si) == 0;
    double unit = haveInfo ? double(si.mem_unit) : 0;
    auto availableKb = [&] {
        long long kb = meminfoKb("MemAvailable");
        return kb >= 0 ? double(kb) : haveInfo ? double(si.freeram) * unit / 1024 : 0.0;
    };
    double swapKb = haveInfo ? double(si.freeswap) * unit / 1024 : 0.0;
    switch (query) {
        case kMemChar:
        case kMemBlock:
        case kMemRun: return std::floor(availableKb());
        case kMemVm: return std::floor(availableKb() + swapKb);
        case kMemSwap: return std::floor(swapKb);
        case kMemUsed: {
            long pages = 0, resident = 0;
            FILE* f = std::fopen("/proc/self/statm", "r");
            if (!f) return 0;
            int got = std::fscanf(f, "%ld %ld", &pages, &resident);
            std::fclose(f);
            return got == 2 ? double(resident) * double(sysconf(_SC_PAGESIZE)) : 0;
        }
        case kMemUsedMax: {
            struct rusage ru {};
            return getrusage(RUSAGE_SELF, &ru) == 0 ? double(ru.ru_maxrss) * 1024 : 0;
        }
        default: return 0;
    }
}

std::mt19937_64& randomEngine() {
    static std::mt19937_64 engine{std::random_device{}()};
    return engine;
}

// CSTR: any value as text, in the runtime's words for the types that have no text form.
std::string cstr(const Value& v) {
    switch (v.type()) {
        case Type::C: return std::string(v.text());
        case Type::N: return str(v);
        case Type::D: return dtos(v.date());
        case Type::L: return v.logical() ? ".T." : ".F.";
        case Type::A:
            return "{ Array of " + std::to_string(v.array() ? v.array()->size() : 0) + " Items }";
        case Type::H:
            return "{ Hash of " + std::to_string(v.hash() ? v.hash()->items.size() : 0) +
                   " Elements }";
        case Type::B: return "{|| Block }";
        case Type::O: return "{ " + (v.object() ? v.object()->className() : std::string()) + " Object }";
        case Type::P: {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%llX",
                          static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(v.pointer())));
            return buf;
        }
        case Type::U: return "NIL";
    }
    return "NIL";
}

void registerMisc() {
    // MEMORY([nQuery]) -> nFigure
    defineFunction("MEMORY", [](Args& a) -> Value {
        return Value::number(memoryFigure(arg(a, 0).isNumber() ? arg(a, 0).integer() : 0), 0);
    });
    // HB_GCALL([lAll]): runs the garbage collector.
    defineFunction("HB_GCALL", [](Args& a) -> Value {
        collectGarbage(arg(a, 0).isLogical() && arg(a, 0).logical());
        return {};
    });
    // CEILING(nNumber) -> the smallest whole number not below it; anything else gives 0.
    defineFunction("CEILING", [](Args& a) -> Value {
        if (!arg(a, 0).isNumber()) return Value::number(0, 0);
        return Value::number(std::ceil(arg(a, 0).num()) + 0.0, 0);
    });
    // HB_RANDOM() in [0, 1); HB_RANDOM(nMax) in [0, nMax); HB_RANDOM(nMin, nMax) in
    // [nMin, nMax).
    defineFunction("HB_RANDOM", [](Args& a) -> Value {
        double lo = 0, hi = 1;
        if (arg(a, 0).isNumber() && arg(a, 1).isNumber()) {
            lo = arg(a, 0).num();
            hi = arg(a, 1).num();
        } else if (arg(a, 0).isNumber()) {
            hi = arg(a, 0).num();
        }
        double r = std::uniform_real_distribution<double>(0.0, 1.0)(randomEngine());
        double x = lo + r * (hi - lo);
        if (x == hi && hi != lo) x = std::nextafter(hi, lo);  // rounding may reach the bound
        return Value(x);
    });
    defineFunction("CSTR", [](Args& a) -> Value { return cstr(arg(a, 0)); });
}

const SurfaceRegistrar registrar(registerMisc);

}  // namespace

}  // namespace rt
