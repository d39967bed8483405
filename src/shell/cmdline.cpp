#include "shell/cmdline.h"

namespace shell {

std::string settingsFileName(const rt::Value& first) {
    if (first.isText()) {
        const std::string& a = first.text();
        if (a.find("--config=") != std::string::npos) return a.substr(a.find('=') + 1);
    }
    return "parley.ini";
}

bool isRestartMode(const rt::Value& first) { return first.isText() && first.text() == "rename"; }

}  // namespace shell
