#include "common/arguments.h"

#if defined(_WIN32)
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "common/utf8_path.h"
#endif

namespace common {

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
#if defined(_WIN32)
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide != nullptr && count == argc) {
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) args.push_back(Utf8FromWide(wide[i]));
    LocalFree(wide);
    return args;
  }
  // Two parsers that disagree on the count leave the C runtime's reading.
  if (wide != nullptr) LocalFree(wide);
#endif
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace common
