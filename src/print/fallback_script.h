// The no-printer road (DEFAULTPRINT): a small shell script in the working folder copies the
// ticket to the printer device, and is started without being waited for.
//
// The script's name is a free temporary name of the folder "temp" ("F" and seven characters)
// with ".sh". The ticket is first copied, without its end byte 0x1A, to that name in "temp";
// the script sends that copy to the device and removes it. So a later ticket that replaces
// the spool file before the script has run never takes an earlier ticket's place, and the name
// stays taken until the copy has been printed. The script, like every text file written in one
// piece, ends with 0x1A, after an "exit" that keeps the shell from reading it.
#pragma once

#include <string>

namespace print {

// The settings key that names the printer device, and the device when it is not set: the
// first USB printer.
inline constexpr const char* kDeviceKey = "prndevice";
inline constexpr const char* kDefaultDevice = "/dev/usb/lp0";

// The device the script copies to: the text of "prndevice", trimmed, else kDefaultDevice.
std::string printerDevice();

// The script's text for a copy of the ticket and a device (names quoted for the shell).
std::string fallbackScript(const std::string& copy, const std::string& device);

// DEFAULTPRINT: writes the copy and the script and starts the script (minimised, no
// parameters, in the working folder). The script's name, empty when none was free.
std::string defaultPrint(const std::string& file);

}  // namespace print
