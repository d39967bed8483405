/*
 * Reads two start-up choices from the first command-line argument; an argument that is not text
 * gives "parley.ini" and no restart mode.
 */
#include "shell/cmdline.h"

namespace shell {

std::string settingsFileName(const rt::Value& first) {
    if (first.isText()) {
        std::string_view a = first.text();
        if (a.find("--config=") != std::string_view::npos) return std::string(a.substr(a.find('=') + 1));
    }
    return "parley.ini";
}

bool isRestartMode(const rt::Value& first) { return first.isText() && first.text() == "rename"; }

}  // namespace shell
