// Catches what GLib-based libraries (GTK, libglade) log at the level of a warning or worse while
// it lives: the messages are kept instead of printed, so a test can require that none came.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

namespace support {

class LoggedProblems {
public:
    LoggedProblems() { previous_ = g_log_set_default_handler(&LoggedProblems::keep, this); }
    ~LoggedProblems() { g_log_set_default_handler(previous_, nullptr); }
    LoggedProblems(const LoggedProblems&) = delete;
    LoggedProblems& operator=(const LoggedProblems&) = delete;

    std::vector<std::string> messages;

private:
    static void keep(const gchar* domain, GLogLevelFlags level, const gchar* text, gpointer self) {
        if (!(level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))) return;
        static_cast<LoggedProblems*>(self)->messages.push_back(std::string(domain ? domain : "") + ": " +
                                                               (text ? text : ""));
    }
    GLogFunc previous_;
};

}  // namespace support
