// Shared pieces of the fuzz targets: a private folder under the temporary directory that goes
// with the process, and the cutting of one input into several.
//
// A target never changes the working directory: libFuzzer reads the corpus folders and writes
// new inputs and crash files by the relative names it was given.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "rt/error.h"
#include "rt/registry.h"

namespace fuzz {

// The host surface by name, and an error block that answers every run-time error with a quiet
// "false": a decoder's errors are outcomes, not findings. Set up once, on the first call.
inline void quietRuntime() {
    static const bool ready = [] {
        rt::registerSurface();
        rt::setErrorBlock(rt::newBlock([](rt::Args&) { return rt::Value(false); }));
        return true;
    }();
    (void)ready;
}

// A property the target checks: when it fails, the input is a finding.
inline void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "mismatch: %s\n", what);
        std::abort();
    }
}

// Removes the private folders of earlier runs whose process has gone (a crash, a time-out or
// a signal ends a run without its exit handlers).
inline void removeStaleDirs() {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), ec)) {
        const std::string name = e.path().filename().string();
        constexpr std::string_view prefix = "tarvelino-fuzz.";
        if (name.rfind(prefix, 0) != 0) continue;
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            std::filesystem::remove_all(e.path(), ec);
    }
}

// The process's private folder, "tarvelino-fuzz.<pid>.XXXXXX" in the temporary directory, made
// on first use and removed at exit (also when libFuzzer ends the run by its time or run limits,
// which exit normally).
inline const std::string& privateDir() {
    // Never destroyed: the removal at exit runs after the static destructors.
    static const std::string* dir = [] {
        removeStaleDirs();
        auto* templ = new std::string((std::filesystem::temp_directory_path() /
                                       ("tarvelino-fuzz." + std::to_string(::getpid()) + ".XXXXXX"))
                                          .string());
        if (!::mkdtemp(templ->data())) std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(privateDir(), ec);
        });
        return templ;
    }();
    return *dir;
}

// A path inside the private folder.
inline std::string at(std::string_view name) { return privateDir() + "/" + std::string(name); }

// Empties the private folder (keeps the folder itself).
inline void clearDir() {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(privateDir(), ec))
        std::filesystem::remove_all(e.path(), ec);
}

inline void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The input cut at every separator line "\n--\n" (the seeds and dictionaries use it).
inline std::vector<std::string> parts(const uint8_t* data, size_t size, size_t max = 64) {
    std::string_view all(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view sep = "\n--\n";
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t at; out.size() + 1 < max && (at = all.find(sep, start)) != std::string_view::npos;
         start = at + sep.size())
        out.emplace_back(all.substr(start, at - start));
    out.emplace_back(all.substr(start));
    return out;
}

// For the targets whose code under test works in the working directory (the self-update writes
// its files there): the body runs with the private folder as working directory, and the old
// one is back before libFuzzer looks at a file again.
class InPrivateDir {
public:
    InPrivateDir() : saved_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (saved_ < 0 || ::chdir(privateDir().c_str()) != 0) std::abort();
    }
    ~InPrivateDir() {
        if (::fchdir(saved_) != 0) std::abort();
        ::close(saved_);
    }
    InPrivateDir(const InPrivateDir&) = delete;
    InPrivateDir& operator=(const InPrivateDir&) = delete;

private:
    int saved_;
};

// A crash found while the private folder is the working directory must still land where the
// run was started: called from LLVMFuzzerInitialize, this makes libFuzzer's artifact paths
// absolute (adding -artifact_prefix=<working directory>/ when none is given).
inline void absoluteArtifacts(int* argc, char*** argv) {
    static std::vector<std::string> args;
    static std::vector<char*> ptrs;
    const std::string cwd = std::filesystem::current_path().string() + "/";
    bool given = false;
    for (int i = 0; i < *argc; ++i) {
        std::string a = (*argv)[i];
        for (const char* flag : {"-artifact_prefix=", "-exact_artifact_path="}) {
            const std::string f = flag;
            if (a.rfind(f, 0) == 0) {
                given = true;
                if (a.size() > f.size() && a[f.size()] != '/') a = f + cwd + a.substr(f.size());
            }
        }
        args.push_back(a);
    }
    if (!given) args.push_back("-artifact_prefix=" + cwd);
    for (std::string& a : args) ptrs.push_back(a.data());
    ptrs.push_back(nullptr);
    *argc = static_cast<int>(args.size());
    *argv = ptrs.data();
}

}  // namespace fuzz
