// The ticket road: PRINTTEXT writes the spool file and sends it raw to the chosen printer
// (WINPRINTRAW), through the driver when raw printing is off, or to the printer device through
// the fallback script when no printer is installed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace print {

// The spool file, relative to the working folder.
inline constexpr const char* kSpoolFile = "temp/printer.prn";
inline constexpr const char* kRawBoxPrefix = "WinPrintRaw(): ";

// The stop box's text after the prefix for a raw-print result; empty for codes without one.
std::string rawResultText(int code, const std::string& file);

// Replaces the spool file with the bytes and the end byte 0x1A, in one step: a reader sees the
// old file or the new one. When it cannot be written no spool file is left, so an earlier
// ticket is never printed in its place.
bool writeSpoolFile(const std::string& path, std::string_view bytes);

// PRINTTEXT.
void printText(std::string_view text);
// WINPRINTRAW: the raw result (1 printed, negative on failure), -1 when the file name is blank
// or raw printing is off (then the text goes to the driver road). A printer that is no name
// (nothing) is the raw print's parameter failure.
int winPrintRaw(const std::optional<std::string>& printer, const std::string& file, const std::string& docName,
                std::string_view text);

}  // namespace print
