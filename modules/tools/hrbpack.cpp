// hrbpack: makes an HRB image from a module's shared object and its manifest, and optionally
// also the enciphered copy that the station keeps in its "modulos" folder.
//
//   hrbpack <manifest> <shared-object> <image.hrb> [--encipher <enciphered.hrb>]
//
// The manifest lists one entry a line, "<kind> <NAME>"; blank lines and lines beginning with
// "#" are skipped. Kinds: "import" (a name the module calls by name), and the definitions in
// the module's order: "start", "init", "exit", "function" (a plain public function).
// The cipher key is the installation's module key (see rt/crypt.h); an invalid one is refused
// before anything is written.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "rt/crypt.h"
#include "rt/hrb.h"

namespace {

bool readFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

bool readManifest(const std::string& text, rt::hrb::Image& image, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        std::istringstream words(line);
        std::string kind, name, extra;
        if (!(words >> kind) || kind[0] == '#') continue;
        if (!(words >> name) || (words >> extra)) {
            error = "line " + std::to_string(number) + ": expected \"<kind> <NAME>\"";
            return false;
        }
        if (name.size() > 0xFFFF) {
            error = "line " + std::to_string(number) + ": name too long";
            return false;
        }
        if (kind == "import") {
            image.imports.push_back(name);
            continue;
        }
        rt::hrb::Kind k;
        if (kind == "start") k = rt::hrb::Kind::Start;
        else if (kind == "init") k = rt::hrb::Kind::Init;
        else if (kind == "exit") k = rt::hrb::Kind::Exit;
        else if (kind == "function") k = rt::hrb::Kind::Public;
        else {
            error = "line " + std::to_string(number) + ": unknown kind \"" + kind + "\"";
            return false;
        }
        image.defines.push_back({name, k});
    }
    return true;
}

int usage() {
    std::fputs("usage: hrbpack <manifest> <shared-object> <image.hrb> [--encipher <file>]\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && !(argc == 6 && std::string(argv[4]) == "--encipher")) return usage();
    std::string key;
    if (argc == 6) {
        try {
            key = rt::moduleKey();
        } catch (const rt::ModuleKeyError& e) {
            std::fprintf(stderr, "hrbpack: %s\n", e.what());
            return 1;
        }
    }
    std::string manifest, payload, error;
    if (!readFile(argv[1], manifest)) {
        std::fprintf(stderr, "hrbpack: cannot read %s\n", argv[1]);
        return 1;
    }
    rt::hrb::Image image;
    if (!readManifest(manifest, image, error)) {
        std::fprintf(stderr, "hrbpack: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (!readFile(argv[2], payload) || payload.empty()) {
        std::fprintf(stderr, "hrbpack: cannot read %s\n", argv[2]);
        return 1;
    }
    if (payload.size() > 0xFFFFFFFFu) {
        std::fprintf(stderr, "hrbpack: %s is too large\n", argv[2]);
        return 1;
    }
    image.payload = std::move(payload);
    std::string bytes = rt::hrb::pack(image);
    if (!writeFile(argv[3], bytes)) {
        std::fprintf(stderr, "hrbpack: cannot write %s\n", argv[3]);
        return 1;
    }
    if (argc == 6 && !writeFile(argv[5], rt::hbCrypt(bytes, key))) {
        std::fprintf(stderr, "hrbpack: cannot write %s\n", argv[5]);
        return 1;
    }
    return 0;
}
