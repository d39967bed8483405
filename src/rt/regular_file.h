// Files opened by a name that a module or a setting gives: only regular files are opened, so
// that a FIFO, a device or a folder neither blocks the open nor reads without end.
#pragma once

#include <sys/types.h>

#include <string>

namespace rt {

// True when the name names a regular file (links followed). Otherwise errno tells why: ENOENT
// (or another stat error) for no such name, EISDIR for a folder, EINVAL for the rest and for a
// name with a NUL byte.
bool isRegularFile(const std::string& path);

// open(2) of a regular file, or of a name that does not exist yet when `flags` create it. A name
// that is something else is refused without opening it (-1, errno EISDIR for a folder, EINVAL
// for the rest), and the open never waits (a FIFO put in its place meanwhile is refused too).
int openRegularFile(const std::string& path, int flags, mode_t mode = 0644);

// Reads a regular file whole, up to the size it had when opened. False (errno set) when the
// name names no regular file or a read fails.
bool readRegularFile(const std::string& path, std::string& out);

}  // namespace rt
