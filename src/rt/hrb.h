// HRB module images and the module loader.
//
// Image layout (all numbers little-endian):
//
//   offset  size  content
//   0       4     signature C0 48 52 42
//   4       2     format version, 3
//   6       4     number of imports, then for each: 2-byte length, the name's bytes
//   .       4     number of definitions, then for each: 1-byte kind (module_api.h),
//                 2-byte length, the name's bytes
//   .       4     payload length
//   .       4     CRC-32 of the payload
//   .       n     payload: the module's native shared object
//
// The image ends with its payload; an image shorter or longer than its counts say is corrupt.
// Imports are the names the module calls by name; every one must be offered by the host when
// the module loads. Definitions are listed in the order the module declares them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rt/value.h"

namespace rt::hrb {

inline constexpr char kSignature[4] = {'\xC0', '\x48', '\x52', '\x42'};
inline constexpr uint16_t kVersion = 3;

enum class Kind : uint8_t { Start = 1, Init = 2, Exit = 3, Public = 4 };

struct Definition {
    std::string name;
    Kind kind = Kind::Public;
};

struct Image {
    uint16_t version = kVersion;
    std::vector<std::string> imports;
    std::vector<Definition> defines;
    std::string payload;
};

// True when the bytes begin with the four signature bytes.
bool hasSignature(std::string_view bytes);

// Builds the image bytes.
std::string pack(const Image& image);

enum class ParseError { None, NoSignature, Version, Corrupt };
// Reads an image; on failure gives the reason and leaves `out` partly filled.
ParseError parse(std::string_view bytes, Image& out);

// Checks that a payload is a whole shared object of this machine before it is mapped: the
// dynamic loader maps its segments from the file, and touching a segment that lies beyond the
// end of a cut file kills the process (SIGBUS) instead of failing the load. False with the
// reason otherwise.
bool wholeSharedObject(const std::string& payload, std::string& why);

}  // namespace rt::hrb

namespace rt {

// HB_HRBLOAD: loads a module from an image (a text that begins with the signature) or from the
// file of that name, registers its functions by name and runs its initialisation procedures.
// Returns the module's handle (a pointer value), or no value when the load failed and the
// error handler let the call return.
Value hrbLoad(const Value& imageOrFile);
// The same for bytes that must be an image: without the signature they are a damaged module
// (the corruption error), never a file name. An empty text is the loader's argument error.
Value hrbLoadImage(const std::string& image);

// HB_HRBDO: runs the start function of a loaded module with the arguments that follow the
// handle (at most one is passed on), then its exit procedures; gives the start function's
// result. A module without a start function gives no value.
Value hrbDo(const Value& handle, Args& args);

}  // namespace rt
