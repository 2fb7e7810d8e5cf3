/*
 * Turns a tab-separated file into handler calls. ReadTable wraps the caller's handler in a
 * field-count filter and passes it to ReadAndParseFile, which pulls lines from a LineReader and
 * cuts them with SplitFields. Open and read failures are printed, not returned, so a caller just
 * sees fewer lines.
 */
#include "calc/parse/read_file.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/line_reader.h"
#include "common/utf8_path.h"

namespace parse {

namespace {

// Flat tables are small; the worker output reader uses a larger buffer of its own.
constexpr std::size_t kTableBufferSize = 64 * 1024;

}  // namespace

void ReportOpenFailure(const std::string& file_name) {
  std::printf("An error occurred on opening the file %s\n", file_name.c_str());
}

void ReportReadFailure(const std::string& file_name, const std::string& error_text) {
  std::printf("An error occurred on reading the file %s: %s\n", file_name.c_str(), error_text.c_str());
}

std::vector<std::string> SplitFields(std::string_view line) {
  std::vector<std::string> fields;
  for (;;) {
    const std::size_t tab = line.find('\t');
    // Without a further tab the count is npos and substr takes the rest, so "a", tab, tab gives
    // "a" and two empty fields.
    fields.emplace_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

void ReadAndParseFile(const std::filesystem::path& dir, const std::string& file_name, const LineHandler& handler) {
  common::LineReader reader(dir / common::PathFromUtf8(file_name), kTableBufferSize);
  if (!reader.IsOpen()) {
    ReportOpenFailure(file_name);
    return;
  }
  std::string_view line;
  while (reader.Next(&line)) {
    if (!line.empty()) handler(SplitFields(line));
  }
  // The loop ends the same way at end of file and on an error; lines before the error have already
  // been handled.
  if (reader.Failed()) ReportReadFailure(file_name, reader.ErrorText());
}

std::size_t ReadTable(const std::filesystem::path& dir, const std::string& file_name, std::size_t min_fields,
                      const LineHandler& handler) {
  std::size_t accepted = 0;
  ReadAndParseFile(dir, file_name, [&](const std::vector<std::string>& fields) {
    if (fields.size() < min_fields) return;
    // Counted before the handler runs, so a line the handler itself skips still counts.
    ++accepted;
    handler(fields);
  });
  return accepted;
}

bool FileExists(const std::filesystem::path& dir, const std::string& file_name) {
  // The error_code overload reports a failed lookup as false instead of throwing.
  std::error_code ignored;
  return std::filesystem::exists(dir / common::PathFromUtf8(file_name), ignored);
}

}  // namespace parse
