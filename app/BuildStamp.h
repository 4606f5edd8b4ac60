#pragma once

// When the Tarvex program was built: written by the build into a source of the program's own each time
// the program is linked (cmake/TarvexBuildStamp.cmake), and handed to ProductInfo by main. The libraries
// do not refer to it, so that a new stamp links nothing but the program again.
namespace BuildStamp {

// Seconds since 1970-01-01 00:00 UTC.
extern const long long SecondsSinceEpoch;

} // namespace BuildStamp
