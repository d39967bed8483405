/*
 * Prints a ticket without a driver. A copy of the ticket and a shell script named after a free
 * temporary name are written, then the script is started. The script cats the copy to the
 * configured device and deletes it.
 */
#include "print/fallback_script.h"

#include <fcntl.h>
#include <unistd.h>

#include "print/station_values.h"
#include "results/shell_execute.h"
#include "results/utilities.h"
#include "rt/regular_file.h"
#include "rt/text.h"

namespace print {

namespace {

constexpr const char* kTempFolder = "temp";

// A word the shell takes literally.
std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

// Writes a new file with the given mode (umask applies), replacing one that is there.
bool writeNew(const std::string& path, const std::string& bytes, mode_t mode) {
    ::unlink(path.c_str());
    // With O_EXCL, a file that appears again after the unlink makes the open fail, and false is
    // returned.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return false;
    // A short write counts as a failure.
    bool ok = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    return ::close(fd) == 0 && ok;
}

}  // namespace

std::string printerDevice() {
    std::string dev = rt::trim(printSettingText(kDeviceKey));
    return dev.empty() ? kDefaultDevice : dev;
}

std::string fallbackScript(const std::string& copy, const std::string& device) {
    return "#!/bin/sh\n"
           "# Copies a ticket to the printer device.\n"
           "cat -- " + shellQuote(copy) + " > " + shellQuote(device) + "\n"
           "rm -f -- " + shellQuote(copy) + "\n"
           "exit 0\n"
           "\x1a";
}

std::string defaultPrint(const std::string& file) {
    std::string name = results::ftTempFile(kTempFolder);
    if (name.empty()) return "";
    std::string copy = std::string(kTempFolder) + "/" + name;
    std::string script = name + ".sh";

    std::string ticket;
    bool ok = rt::readRegularFile(file, ticket);
    if (!ticket.empty() && ticket.back() == '\x1a') ticket.pop_back();
    // The copy is written only if the read succeeded, but the script is still written and started
    // either way.
    if (ok) writeNew(copy, ticket, 0666);
    writeNew(script, fallbackScript(copy, printerDevice()), 0777);
    results::shellExecute("open", script, std::nullopt, std::nullopt);
    return script;
}

}  // namespace print
