// Replacing a file only once its new contents are complete.
#pragma once

#include <string>
#include <string_view>

namespace update {

// Writes the bytes under a temporary name in the file's folder and renames that over the
// file, so that the file holds either its old or its whole new contents. The new file has
// normal attributes (read and write for the owner, read for the others). False when the file
// could not be written; the old file is then untouched.
bool replaceFile(const std::string& path, std::string_view bytes);

// The same, but gives the new file open for reading and writing (-1 when it could not be
// made), for a file that goes on being written in place. Whatever stood at the name before, a
// symbolic link included, is replaced by the new file and never written through.
int replaceFileOpen(const std::string& path, std::string_view bytes);

}  // namespace update
