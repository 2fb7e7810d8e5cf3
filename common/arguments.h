#ifndef COMMON_ARGUMENTS_H_
#define COMMON_ARGUMENTS_H_

#include <string>
#include <vector>

namespace common {

// The command line of the process as UTF-8 text, the program's own name
// first, from main's `argc` and `argv`. On Windows those hold the arguments
// in the ANSI code page, which cannot hold every file name: there the wide
// command line is read instead (parsed as the C runtime parses it) and
// `argv` only counts. Call from main; thread-safe.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

}  // namespace common

#endif  // COMMON_ARGUMENTS_H_
