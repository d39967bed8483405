// The module loader: HRB images to loaded modules, and running a module's start function.
//
// The payload is loaded from memory: it is written to an anonymous memory file and opened by
// its /proc path. Each load makes a new memory file, so loading the same image again gives a
// further copy with module-level state of its own. The memory file stays open for as long as
// the module stays loaded (until the process ends): its descriptor number, part of the path the
// dynamic loader remembers, is then never reused for another module.
#include "rt/hrb.h"

#include <dlfcn.h>
#include <elf.h>
#include <errno.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "rt/error.h"
#include "rt/module_api.h"
#include "rt/registry.h"

namespace rt::hrb {

bool wholeSharedObject(const std::string& payload, std::string& why) {
    ElfW(Ehdr) eh;
    if (payload.size() < sizeof eh || payload.compare(0, SELFMAG, ELFMAG) != 0) {
        why = "not a shared object";
        return false;
    }
    std::memcpy(&eh, payload.data(), sizeof eh);
    constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
    if (eh.e_ident[EI_CLASS] != kClass || eh.e_type != ET_DYN ||
        eh.e_phentsize != sizeof(ElfW(Phdr))) {
        why = "not a shared object of this machine";
        return false;
    }
    const uint64_t size = payload.size();
    if (eh.e_phoff > size || uint64_t(eh.e_phnum) * sizeof(ElfW(Phdr)) > size - eh.e_phoff) {
        why = "the shared object is cut short";
        return false;
    }
    for (size_t i = 0; i < eh.e_phnum; ++i) {
        ElfW(Phdr) ph;
        std::memcpy(&ph, payload.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
        if (ph.p_type == PT_LOAD && (ph.p_offset > size || ph.p_filesz > size - ph.p_offset)) {
            why = "the shared object is cut short";
            return false;
        }
    }
    return true;
}

}  // namespace rt::hrb

namespace rt {

namespace {

struct Module {
    void* handle = nullptr;
    int fd = -1;
    tarvelino_function start = nullptr;
    std::string startName;
    std::vector<std::pair<std::string, tarvelino_function>> inits, exits;
};

std::vector<std::unique_ptr<Module>>& modules() {
    static std::vector<std::unique_ptr<Module>> all;
    return all;
}

Module* findModule(const Value& handle) {
    if (!handle.isPointer()) return nullptr;
    for (auto& m : modules())
        if (m.get() == handle.pointer()) return m.get();
    return nullptr;
}

// Raises a load failure; the handler may let the load return (the handle is then empty).
Value fail(int genCode, int subCode, std::string description, std::string operation = {},
           std::string filename = {}) {
    ErrorSpec e;
    e.genCode = genCode;
    e.subCode = subCode;
    e.description = std::move(description);
    e.operation = operation.empty() ? std::string("HB_HRBLOAD") : std::move(operation);
    e.filename = std::move(filename);
    e.canDefault = true;
    raise(e);
    return {};
}

Value corrupt(std::string why = "Corrupted HRB module") {
    return fail(EG_CORRUPTION, 6102, std::move(why));
}

// Reads a regular file whole. A name with a NUL byte names no file.
bool readWhole(const std::string& path, std::string& out) {
    if (path.find('\0') != std::string::npos) {
        errno = ENOENT;
        return false;
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Loads the payload from memory. Returns null (and sets `why`) when it does not load.
void* openPayload(const std::string& payload, int& fd, std::string& why) {
    if (!hrb::wholeSharedObject(payload, why)) return nullptr;
    fd = memfd_create("hrb-module", MFD_CLOEXEC);
    if (fd < 0) {
        why = "memfd_create failed";
        return nullptr;
    }
    size_t done = 0;
    while (done < payload.size()) {
        ssize_t n = write(fd, payload.data() + done, payload.size() - done);
        if (n <= 0) {
            why = "cannot write the module to memory";
            close(fd);
            return nullptr;
        }
        done += static_cast<size_t>(n);
    }
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* err = dlerror();
        why = err ? err : "dlopen failed";
        close(fd);
        return nullptr;
    }
    for (auto& m : modules()) {
        if (m->handle == h) {
            // The dynamic loader handed back a module already loaded: no fresh copy.
            dlclose(h);
            close(fd);
            why = "the module was not loaded afresh";
            return nullptr;
        }
    }
    return h;
}

Value load(const std::string& bytes) {
    hrb::Image image;
    switch (hrb::parse(bytes, image)) {
        case hrb::ParseError::None: break;
        case hrb::ParseError::Version: return fail(EG_CORRUPTION, 6101, "Incompatible HRB version");
        default: return corrupt();
    }
    auto definesItself = [&](const std::string& name) {
        for (const auto& d : image.defines)
            if ((d.kind == hrb::Kind::Start || d.kind == hrb::Kind::Public) &&
                upper(d.name) == upper(name))
                return true;
        return false;
    };
    for (const auto& name : image.imports) {
        if (!definesItself(name) && !hasFunction(name) && !findClass(name))
            return fail(EG_ARG, 6101, "Unknown or unregistered symbol", upper(name));
    }

    auto mod = std::make_unique<Module>();
    std::string why;
    mod->handle = openPayload(image.payload, mod->fd, why);
    if (!mod->handle) return fail(EG_CORRUPTION, 6103, "Cannot load HRB module: " + why);

    auto table = reinterpret_cast<tarvelino_definitions_fn>(
        dlsym(mod->handle, kModuleDefinitionsSymbol));
    const tarvelino_definition* defs = table ? table() : nullptr;
    // Every definition the image lists must be in the module's table with the same kind.
    std::vector<std::pair<hrb::Definition, tarvelino_function>> resolved;
    for (const auto& d : image.defines) {
        tarvelino_function fn = nullptr;
        for (auto* t = defs; t && t->name; ++t)
            if (upper(t->name) == upper(d.name) && t->kind == int(d.kind)) fn = t->fn;
        if (!fn) {
            dlclose(mod->handle);
            close(mod->fd);
            return corrupt();
        }
        resolved.push_back({d, fn});
    }

    for (auto& [d, fn] : resolved) {
        std::string name = upper(d.name);
        switch (d.kind) {
            case hrb::Kind::Init: mod->inits.push_back({name, fn}); break;
            case hrb::Kind::Exit: mod->exits.push_back({name, fn}); break;
            case hrb::Kind::Start:
                if (!mod->start) {
                    mod->start = fn;
                    mod->startName = name;
                }
                [[fallthrough]];
            case hrb::Kind::Public: {
                // A module may replace another module's function, never the host's: the
                // host's own calls by name must keep reaching the host.
                const FunctionEntry* had = findFunction(name);
                if (!had || had->module == kModuleSourceName)
                    defineFunction(name, [call = fn](Args& a) { return call(a); }, kModuleSourceName);
                break;
            }
        }
    }
    Module* m = mod.get();
    modules().push_back(std::move(mod));
    for (auto& [name, fn] : m->inits) {
        FrameGuard frame(kModuleSourceName, name);
        Args none;
        fn(none);
    }
    return Value(static_cast<void*>(m));
}

void runExits(Module& m) {
    for (auto& [name, fn] : m.exits) {
        FrameGuard frame(kModuleSourceName, name);
        Args none;
        fn(none);
    }
}

}  // namespace

Value hrbLoad(const Value& imageOrFile) {
    if (!imageOrFile.isText() || imageOrFile.text().empty()) {
        argError(6104, "HB_HRBLOAD", {imageOrFile});
        return {};
    }
    const std::string arg(imageOrFile.text());
    if (hrb::hasSignature(arg)) return load(arg);
    std::string bytes;
    bool read = false;
    try {
        read = readWhole(arg, bytes);
    } catch (const std::ios_base::failure&) {
        // The stream throws when a read fails half-way: the file cannot be loaded.
        if (errno == 0) errno = EIO;
    }
    if (!read) {
        ErrorSpec e;
        e.genCode = EG_OPEN;
        e.subCode = 6102;
        e.description = "Open error";
        e.operation = "HB_HRBLOAD";
        e.filename = arg;
        e.osCode = errno;
        e.canDefault = true;
        raise(e);
        return {};
    }
    return load(bytes);
}

Value hrbLoadImage(const std::string& image) {
    if (image.empty()) return hrbLoad(Value(image));
    return load(image);
}

Value hrbDo(const Value& handle, Args& args) {
    Module* m = findModule(handle);
    if (!m) {
        Args all{handle};
        all.insert(all.end(), args.begin(), args.end());
        argError(6104, "HB_HRBDO", all);
        return {};
    }
    Value result;
    if (m->start) {
        Args startArgs(args.begin(), args.begin() + std::min<size_t>(args.size(), 1));
        try {
            FrameGuard frame(kModuleSourceName, m->startName);
            result = m->start(startArgs);
        } catch (const Quit&) {
            // The program ends from inside the module: its exit procedures still run once.
            runExits(*m);
            throw;
        }
        if (!startArgs.empty()) args[0] = startArgs[0];
    }
    runExits(*m);
    return result;
}

}  // namespace rt
