// The sizes X can hold. X keeps coordinates in 16 bits and GDK makes no native window wider
// or taller than 32767 pixels, so a width or height a module asks for above that is refused
// where it is set (the argument error); 0 or less keeps asking for the natural size.
#pragma once

namespace kit {

inline constexpr double kMaxXSize = 32767;

// True when `n` is a width or height X can hold (or 0 or less: the natural size); false for
// anything above, and for a number that is none.
inline bool sizeFits(double n) { return n <= kMaxXSize; }

}  // namespace kit
