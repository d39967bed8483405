// The start-up splash (CHECKUPDATES) and the synchronisation it runs (GETMODICONS).
#pragma once

#include "rt/value.h"

namespace update {

// CHECKUPDATES: builds the splash, starts its one-second timer (whose action calls STARTUP
// with the timer, nothing, the progress bar, the lower and upper labels, the window, the box
// and a success flag), shows the splash centred and modal, and returns when it has closed.
void checkUpdates();

// GETMODICONS with STARTUP's eight values: disables the splash timer, runs SYSTEMUPDATE (when
// the host has it), the module pass and the image pass (with its progress on the splash),
// sets the flag (args[7]) to true and closes the splash. Returns true.
rt::Value getModIcons(rt::Args& args);

// The requests and stored lists of the two passes.
inline constexpr const char* kModuleDir = "modulos";
inline constexpr const char* kModuleList = "X1.2.2.MD5";
inline constexpr const char* kModuleListRequest = "GMU003-/XHB/122-";  // + the OS text
inline constexpr const char* kModuleFetch = "GNM";
inline constexpr const char* kImageDir = "icons";
inline constexpr const char* kImageList = "MD5";
inline constexpr const char* kImageListRequest = "PNG001";
inline constexpr const char* kImageFetch = "UIM001";

}  // namespace update
