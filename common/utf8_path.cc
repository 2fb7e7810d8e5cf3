/*
 * Converts between UTF-8 text and file system paths. The Windows branch goes through UTF-16 in
 * both directions, while the other branch copies bytes and cannot fail on bad text.
 */
#include "common/utf8_path.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace common {

#if defined(_WIN32)

std::wstring WideFromUtf8(std::string_view utf8) {
  // The API reports a length of zero as an error, so empty text is answered before the call.
  if (utf8.empty()) return {};
  const int length = static_cast<int>(utf8.size());
  // With no output buffer the call only returns the number of wide characters needed; the second
  // call fills a string of exactly that size.
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), size);
  return wide;
}

std::string Utf8FromWide(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int length = static_cast<int>(wide.size());
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), size, nullptr, nullptr);
  return utf8;
}

std::filesystem::path PathFromUtf8(std::string_view utf8) { return WideFromUtf8(utf8); }

std::string Utf8FromPath(const std::filesystem::path& path) { return Utf8FromWide(path.native()); }

std::FILE* OpenStdioFile(const std::filesystem::path& path, const char* mode) {
  return _wfopen(path.c_str(), WideFromUtf8(mode).c_str());
}

#else

std::filesystem::path PathFromUtf8(std::string_view utf8) { return std::string(utf8); }

std::string Utf8FromPath(const std::filesystem::path& path) { return path.native(); }

std::FILE* OpenStdioFile(const std::filesystem::path& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

#endif

}  // namespace common
