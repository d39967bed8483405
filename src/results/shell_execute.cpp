#include "results/shell_execute.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <vector>

#include "results/args.h"
#include "results/text_helpers.h"
#include "rt/registry.h"
#include "rt/text.h"

extern char** environ;

namespace results {

namespace {

std::string& opener() {
    static std::string name = "xdg-open";
    return name;
}

bool isDirectory(const std::string& p) {
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const std::string& p) {
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0;
}

bool isExecutable(const std::string& p) {
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

std::string currentDir() {
    std::vector<char> buf(4096);
    while (!::getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE) return ".";
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

// The file as an absolute path: relative names from the current folder; a bare name that is
// not there from PATH. Empty when nothing is found.
std::string resolve(const std::string& file) {
    if (file.empty() || file.find('\0') != std::string::npos) return "";
    std::string path = file[0] == '/' ? file : currentDir() + "/" + file;
    if (isFile(path)) return path;
    if (file.find('/') != std::string::npos) return "";
    const char* env = std::getenv("PATH");
    for (const std::string& dir : astr2Array(env ? env : "", ":")) {
        std::string candidate = (dir.empty() ? currentDir() : dir) + "/" + file;
        if (isExecutable(candidate)) return candidate;
    }
    return "";
}

int codeOf(int err) {
    switch (err) {
        case ENOENT: return kShellFileNotFound;
        case ENOTDIR: return kShellPathNotFound;
        case EACCES:
        case EPERM: return kShellAccessDenied;
        case ENOMEM: return kShellOutOfMemory;
        case ENOEXEC:
        case EISDIR: return kShellBadFormat;
        default: return kShellOutOfResources;
    }
}

// Starts the program with its arguments in the folder (none: the current one), without a
// shell and without waiting. A thread reaps it when it ends. Returns 0 or an errno value.
int spawn(const std::string& program, const std::vector<std::string>& args, bool searchPath,
          const std::optional<std::string>& folder) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (folder) posix_spawn_file_actions_addchdir_np(&actions, folder->c_str());
    // The started program gets no descriptor of ours beyond the standard three.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // It starts with no signal blocked and every signal at its default action.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int err = searchPath ? posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ)
                         : posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (err == 0) {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    return err;
}

}  // namespace

std::vector<std::string> splitCommandLine(std::string_view line) {
    std::vector<std::string> args;
    size_t i = 0;
    const size_t n = line.size();
    for (;;) {
        while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        while (i < n) {
            char c = line[i];
            if (!quoted && (c == ' ' || c == '\t')) break;
            if (c == '\\') {
                size_t run = 0;
                while (i < n && line[i] == '\\') ++run, ++i;
                if (i < n && line[i] == '"') {
                    arg.append(run / 2, '\\');
                    if (run % 2) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(run, '\\');
                }
                continue;
            }
            if (c == '"') {
                if (quoted && i + 1 < n && line[i + 1] == '"') {
                    arg += '"';  // a pair inside a quoted part is one literal quote
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += c;
            ++i;
        }
        args.push_back(std::move(arg));
    }
    return args;
}

int shellExecute(const std::optional<std::string>& operation, const std::optional<std::string>& file,
                 const std::optional<std::string>& parameters, const std::optional<std::string>& folder) {
    std::optional<std::string> dir = folder;
    if (dir && dir->empty()) dir.reset();
    if (dir && (dir->find('\0') != std::string::npos || !isDirectory(*dir)))
        return kShellPathNotFound;
    if (!file) return kShellFileNotFound;
    std::string path = resolve(*file);
    if (path.empty()) return kShellFileNotFound;
    std::string verb = operation ? rt::lowerText(*operation) : "";
    if (!verb.empty() && verb != "open") return kShellNoAssociation;

    if (isExecutable(path)) {
        std::vector<std::string> args = splitCommandLine(parameters.value_or(""));
        int err = spawn(path, args, false, dir);
        return err == 0 ? kShellStarted : codeOf(err);
    }
    // A document (or a folder): the desktop's opener shows it.
    int err = spawn(opener(), {path}, true, dir);
    if (err == ENOENT) return kShellNoAssociation;
    return err == 0 ? kShellStarted : codeOf(err);
}

void setDocumentOpener(std::string program) { opener() = std::move(program); }

namespace {

using rt::Args;
using rt::Value;

// A text argument, or none when the argument is absent, has no value or is not a text.
std::optional<std::string> textOrNone(const Args& a, size_t i) {
    if (!arg(a, i).isText()) return std::nullopt;
    return std::string(arg(a, i).text());
}

void registerShellExecute() {
    // Arguments: window handle, operation, file, parameters, folder, show command. The window
    // handle and the show command have no meaning for a program started here.
    rt::defineFunction("SHELLEXECUTE", [](Args& a) -> Value {
        return Value(shellExecute(textOrNone(a, 1), textOrNone(a, 2), textOrNone(a, 3),
                                  textOrNone(a, 4)));
    });
}

const rt::SurfaceRegistrar registrar(registerShellExecute);

}  // namespace

}  // namespace results
