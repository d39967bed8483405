// The settings-file reader: a file of sections and key lines into a table of sections.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

// Sections and keys are case-sensitive and kept in byte order.
using IniSection = std::map<std::string, std::string>;
using IniSections = std::map<std::string, IniSection>;

// Reads the first file of a ";"-separated list of names that exists. Keys before the first
// section header belong to the section "MAIN". Gives nothing when no name of the list exists,
// the file cannot be read, or the read with its includes opens more than 1000 files or takes
// more than 4 MB (4,194,304 bytes) from them.
std::optional<IniSections> readIniFile(std::string_view names);

}  // namespace shell
