// Fuzzes the settings-file reader and the merge into the settings table: the input is up to
// three files of the private folder ("\n--\n" between them), read as the start-up reads the
// first, with its includes. "$D" in an input stands for the private folder, so that includes
// name the other files by their full paths and never reach outside it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "rt/error.h"
#include "rt/registry.h"
#include "shell/inifile.h"
#include "shell/settings.h"

namespace {

std::string withDir(std::string s) {
    for (size_t at = 0; (at = s.find("$D", at)) != std::string::npos;) {
        s.replace(at, 2, fuzz::privateDir());
        at += fuzz::privateDir().size();
    }
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quietRuntime();
    if (size > 1 << 16) return 0;
    std::vector<std::string> files = fuzz::parts(data, size, 3);
    for (size_t i = 0; i < files.size(); ++i)
        fuzz::writeFile(fuzz::at("f" + std::to_string(i)), withDir(files[i]));

    auto sections = shell::readIniFile(withDir("$D/missing;$D/f0;$D/f1"));
    if (sections) {
        rt::HashRef table = shell::newSettingsTable(700);
        shell::mergeSettings(*table, *sections);
        shell::writeSessionKeys(*table);
        shell::rewriteStationList(*table);
        shell::screenHeightKeys(*table);
        rt::declarePublic("oMain", table);
        shell::checkVarsIni();
    }
    return 0;
}
