// INITPROFILER: the runtime's call counts and times as reports on standard output.
//
// A report is two header lines, then one line per function:
//   Nombre                                       Llamadas          Ticks     Segundos
//   ======================================== ============ ============== ============
//   STR2CURSOR                                         12           4810     0.004810
// the name left-aligned in 40 columns (a longer name is kept whole), the calls in 12 columns,
// the ticks (microseconds spent inside, callees included) in 14 and the seconds in 12 with six
// decimals, each column after a blank.
#pragma once

#include <string>
#include <vector>

namespace shell {

enum class ProfileOrder { Calls, Name, Time };

// The report in the given order: by calls (most first) and by name list the functions called
// at least once; by time (most first) those with a positive tick count.
std::vector<std::string> profileReport(ProfileOrder order);

// What INITPROFILER prints for these flags, each line ending in CR LF (empty when !show).
std::string profilerText(bool show, bool byTime, bool byCalls, bool byName);

// INITPROFILER: on its first call switches the profiler on; when `show`, prints profilerText.
void initProfiler(bool show = false, bool byTime = true, bool byCalls = false,
                  bool byName = false);

}  // namespace shell
