#ifndef CALC_PARSE_READ_FILE_H_
#define CALC_PARSE_READ_FILE_H_

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace parse {

// Receives the fields of one line; a fresh list on every call.
using LineHandler = std::function<void(const std::vector<std::string>& fields)>;

// Reads the tab-separated file `file_name` in the folder `dir` (an empty path
// or "." for the working directory) and calls `handler` on the calling thread once per non-empty line, in file
// order, with the line cut at every tab. Carriage returns before line feeds are
// dropped; a last line without a line feed counts like any other. A file that
// cannot be opened prints "An error occurred on opening the file <name>" and
// handles no line; a read error prints a message and ends the file early. The
// messages name `file_name` as given, whatever the folder.
void ReadAndParseFile(const std::filesystem::path& dir, const std::string& file_name, const LineHandler& handler);

// ReadAndParseFile with the rule every table reader shares: a line with fewer
// than `min_fields` fields is ignored silently. Returns the number of lines
// handed to `handler`.
std::size_t ReadTable(const std::filesystem::path& dir, const std::string& file_name, std::size_t min_fields,
                      const LineHandler& handler);

// True when `file_name` exists in the folder `dir`. For optional tables,
// which are read only when present.
bool FileExists(const std::filesystem::path& dir, const std::string& file_name);

// Cuts `line` at every tab (a line without tabs is one field).
std::vector<std::string> SplitFields(std::string_view line);

// Print the message of a flat file that cannot be opened, or whose reading
// failed with the system's `error_text`. Thread-safe.
void ReportOpenFailure(const std::string& file_name);
void ReportReadFailure(const std::string& file_name, const std::string& error_text);

}  // namespace parse

#endif  // CALC_PARSE_READ_FILE_H_
