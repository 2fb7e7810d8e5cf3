#ifndef COMMON_UTF8_PATH_H_
#define COMMON_UTF8_PATH_H_

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace common {

// The programs hold every file name as UTF-8 text: the command line, the
// working directory, names read from files and the paths written into SQL.
// These functions are the only crossing between that text and
// std::filesystem::path. On Windows a path is wide text, and a path built
// from a narrow string (fs::path(str), path / str) takes each byte for a
// character, which is right for ASCII names only; elsewhere a path is bytes,
// and both functions copy them as they are, valid UTF-8 or not. Thread-safe;
// they never throw for bad text: on Windows a byte sequence that is not
// UTF-8 (or a lone surrogate in a wide name) becomes U+FFFD.

// The path named by the UTF-8 text `utf8`.
std::filesystem::path PathFromUtf8(std::string_view utf8);

// The UTF-8 text of `path`, in its own separators.
std::string Utf8FromPath(const std::filesystem::path& path);

// std::fopen for `path`, on Windows through its wide name (windows.h owns the
// name OpenFile). Returns null with errno set on failure; the caller closes
// the file.
std::FILE* OpenStdioFile(const std::filesystem::path& path, const char* mode);

#if defined(_WIN32)
// The UTF-16 form of UTF-8 text and back, for calls of the wide Windows API.
std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);
#endif

}  // namespace common

#endif  // COMMON_UTF8_PATH_H_
