// Small utilities: the checksum text, the pseudo-random number and the free temporary name,
// the platform tests and the fixed-value functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "rt/value.h"

namespace results {

// The CRC-32 of the bytes in upper-case hexadecimal without leading zeros, padded on the
// right with "0" to 8 characters (the checksum FFFFFFFF gives "00000000").
std::string crc32Text(std::string_view bytes);

// A number from 0 up to (not including) n from the process-wide congruential generator,
// seeded from the local time of day at its first use.
double ftRand1(double n);
// The generator's seed (none before the first draw); setting it is for tests.
std::optional<double> randSeed();
void setRandSeed(std::optional<double> seed);

// An 8-character name "F" + 7 hexadecimal characters that names no file in the folder, or
// the empty text when every one of the 500 names the drawing can give is taken.
std::string ftTempFile(std::string_view folder = "./");

// True when the operating system's name contains "LINUX".
bool isLinux();
// The operating system's name (uname).
std::string osName();

// The empty information box; returns when the user has closed it.
void msgInfo();

}  // namespace results
