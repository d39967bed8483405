/*
 * Backs the script functions registered at the end with plain C++ helpers: a zlib CRC-32 as text,
 * a congruential pseudo-random generator, a search for an unused temporary name and an
 * operating-system test. The generator's state is one optional seed shared by ftRand1, randSeed
 * and setRandSeed. ftTempFile draws through ftRand1, so temporary-name searches advance the same
 * sequence as script draws. The registrar object hands registerUtilities to rt::SurfaceRegistrar.
 */
#include "results/utilities.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>

#include "kit/kit.h"
#include "results/args.h"
#include "results/clock.h"
#include "rt/error.h"
#include "rt/registry.h"
#include "rt/text.h"

namespace results {

namespace {

constexpr double kRandModulus = 1e8;
constexpr int kTempNames = 500;

// Held inside a function so every caller shares one seed; it stays empty until the first draw or a
// setRandSeed.
std::optional<double>& seed() {
    static std::optional<double> s;
    return s;
}

bool exists(const std::string& path) {
    struct stat st{};
    // lstat rather than stat: a dangling symbolic link still counts as a taken name.
    return ::lstat(path.c_str(), &st) == 0;
}

// The name the drawing gives for the number k.
std::string tempName(int k) { return "F" + crc32Text(rt::str(double(k))).substr(0, 7); }

}  // namespace

std::string crc32Text(std::string_view bytes) {
    uLong crc = ::crc32(0L, Z_NULL, 0);
    // zlib takes lengths as uInt: feed large texts in pieces.
    const auto* p = reinterpret_cast<const Bytef*>(bytes.data());
    size_t left = bytes.size();
    while (left > 0) {
        // Pieces of at most 1 GiB (0x40000000 bytes), a length that fits uInt.
        uInt piece = left > 0x40000000u ? 0x40000000u : static_cast<uInt>(left);
        crc = ::crc32(crc, p, piece);
        p += piece;
        left -= piece;
    }
    std::string hex;
    if (crc != 0xFFFFFFFFul) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%lX", static_cast<unsigned long>(crc));
        hex = buf;
    }
    // Example: a checksum of 0xABCD prints as "ABCD" and is padded on the right to "ABCD0000".
    hex.resize(8, '0');
    return hex;
}

double ftRand1(double n) {
    std::optional<double>& s = seed();
    if (!s) s = Clock::secondsOfDay();
    // For a seed below 1e8 the product stays below 2^53, so fmod works on exact integers; a seed
    // of 0 gives 1.
    double next = std::fmod(*s * 31415621 + 1, kRandModulus);
    // Only a negative seed, which setRandSeed can supply, makes the remainder negative.
    if (next < 0) next += kRandModulus;
    s = next;
    // next lies in [0, 1e8), so the result lies in [0, n); for n = 500 and next = 25,000,000 it is
    // 125.
    return n * next / kRandModulus;
}

std::optional<double> randSeed() { return seed(); }
void setRandSeed(std::optional<double> s) { seed() = s; }

std::string ftTempFile(std::string_view folder) {
    std::string dir = rt::ltrim(rt::rtrim(folder));
    if (dir.empty() || dir.back() != '/') dir += '/';
    // Draw as many times as there are names; then, so that the answer is certain, try every
    // name in turn. None free: the empty text.
    for (int draw = 0; draw < kTempNames; ++draw) {
        // The cast drops the fraction, giving a name number from 0 to 499.
        std::string name = tempName(static_cast<int>(ftRand1(kTempNames)));
        if (!exists(dir + name)) return name;
    }
    for (int k = 0; k < kTempNames; ++k) {
        std::string name = tempName(k);
        if (!exists(dir + name)) return name;
    }
    return "";
}

std::string osName() {
    utsname u{};
    if (::uname(&u) != 0) return "";
    return std::string(u.sysname) + " " + u.release;
}

bool isLinux() { return rt::upperText(osName()).find("LINUX") != std::string::npos; }

void msgInfo() { kit::infoBox("", "Info"); }

namespace {

using rt::Args;
using rt::Value;

void registerUtilities() {
    rt::defineFunction("CRC32", [](Args& a) -> Value {
        if (!isTextArg(a, 0)) return argFailure("CRC32", a);
        return Value(crc32Text(a[0].text()));
    });
    rt::defineFunction("FT_RAND1", [](Args& a) -> Value {
        if (!isNumberArg(a, 0)) return argFailure("FT_RAND1", a);
        return Value(ftRand1(a[0].num()));
    });
    rt::defineFunction("FT_TEMPFILE", [](Args& a) -> Value {
        if (!optText(a, 0)) return argFailure("FT_TEMPFILE", a);
        // Without a text argument the folder is the current one.
        return Value(ftTempFile(arg(a, 0).isText() ? a[0].text() : std::string("./")));
    });
    rt::defineFunction("ISLINUX", [](Args&) -> Value { return Value(isLinux()); });
    rt::defineFunction("IS_NUMERIC", [](Args& a) -> Value { return Value(arg(a, 0).isNumber()); });
    // The body of an error block: the error goes to the nearest recover point.
    rt::defineFunction("BREAKERROR", [](Args& a) -> Value { rt::doBreak(arg(a, 0)); });
    rt::defineFunction("ISWINNT", [](Args&) -> Value { return Value(true); });
    rt::defineFunction("WINDOWSVERSION", [](Args&) -> Value { return Value(0); });
    rt::defineFunction("WOY", [](Args&) -> Value { return Value(0); });
    rt::defineFunction("MSG_INFO", [](Args&) -> Value {
        msgInfo();
        return Value(0);
    });
}

const rt::SurfaceRegistrar registrar(registerUtilities);

}  // namespace

}  // namespace results
