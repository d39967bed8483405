// The self-update of the station executable: the version the server offers, the chunked
// download that resumes where an earlier run stopped, and the hand-over to the new executable.
//
// Files in the working directory, for the version text v:
//   "tarvelino." + v   the download, written at the offsets the chunks were asked for
//   "resumen." + v     the offset reached, right-aligned in 10 columns, then 0x1A
//   "finish." + v      the marker of a complete download ("Listo el pollo", 0x1A)
// The version text comes from the server: it becomes part of these names only when it is a
// plain name (see plainVersion); any other text offers no update.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rt/object.h"

namespace update {

inline constexpr const char* kMarkerText = "Listo el pollo";

// True when the text can stand in a file name: not empty, not "." or "..", no "/" or "\",
// no NUL byte.
bool plainVersion(std::string_view v);

struct UpdateFiles {
    std::string download, resume, marker;
};
UpdateFiles filesFor(const std::string& v);

// A count or offset from a text the server or an earlier run wrote: the whole number it begins
// with (as VAL reads it, truncated toward zero); -1 when that is not a finite number that a
// 64-bit count can hold.
long long countIn(std::string_view text);

// The requests: the size query (a code text the server evaluates) and a chunk request.
std::string sizeQuery();
std::string chunkRequest(long long offset);

// What the update dialog shows after a chunk: the lower and upper texts and the bar's fraction,
// for d bytes reached of `total` after `elapsed` seconds of this run.
struct Progress {
    std::string lower, upper;
    double fraction = 0;
};
Progress progressTexts(long long d, long long total, double elapsed);

// The download of version v from the server on `sock`, resuming from the resume file. Once
// each chunk is written `onChunk` gets the progress (it must not dispatch events: the next
// request may be on its way); `betweenExchanges` runs after each reply, when no request is.
// Returns the offset reached. A download whose rest does not fit the free space of the folder
// is not begun; one whose write finds the disk full is abandoned and its files removed (0).
using ProgressFn = std::function<void(const Progress&)>;
long long download(const rt::ObjectRef& sock, const std::string& v, long long total,
                   const ProgressFn& onChunk = {}, const std::function<void()>& betweenExchanges = {});

// The one request and reply on `sock`; a missing reply is the run-time error of the operation
// the reply feeds (its substitute, when it gives a text, is used in its place).
std::string askServer(const rt::ObjectRef& sock, const std::string& request, int errorSubCode,
                      const char* operation);

// How the hand-over starts the new executable: the program's path and its arguments; true
// when it started. Tests replace it; an empty function restores the default (the program is
// started directly, no shell in between).
using Starter = std::function<bool(const std::string& program, const std::vector<std::string>& args)>;
void setStarter(Starter starter);

// The steps after a complete download of `total` bytes: the resume file deleted, the marker
// written, the download copied under a fresh temporary name in the working directory, made
// executable and started with "rename" and the size, but only when the copy has exactly
// `total` bytes. True when the new executable was started.
bool handOver(const std::string& v, long long total);

}  // namespace update
