/*
 * Chooses and checks database names by string work alone, without asking the server.
 * GroupedNameFor settles the grouped name, CheckGroupedName refuses one that would overwrite a
 * system schema or a source, and DataDirectoryName turns a name into its on-disk spelling. The
 * functions keep no state between calls; results come back as return values or through the pointer
 * passed in.
 */
#include "confluxer/sql_connect/names.h"

#include <algorithm>
#include <cctype>

namespace sql_connect {

using utils::Status;

namespace {

// The four-iterator std::equal is false for different lengths, so "sys" does not match "sys2"; the
// casts keep std::tolower from receiving a negative value.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::string GroupedNameFor(const UserInputs& inputs, const std::string& first,
                           std::string* notice) {
  notice->clear();
  if (inputs.Grouped_name.size() > 3) return inputs.Grouped_name;
  const std::string name = first + "_grouped";
  *notice = inputs.Grouped_name.empty()
                ? "grouped_name argument was not supplied, so defaulting to " + name
                : "grouped database name should be greater than 3 characters. using default "
                  "name instead: " + name;
  return name;
}

bool IsSystemSchema(const std::string& name) {
  for (const char* system : {"mysql", "information_schema", "performance_schema", "sys"}) {
    if (SameIgnoringCase(name, system)) return true;
  }
  return false;
}

Status CheckGroupedName(const std::string& grouped_name, const std::vector<std::string>& sources) {
  if (IsSystemSchema(grouped_name)) {
    return Status::Error("grouped database name " + grouped_name +
                         " is a system database of the server; choose another -grouped_name");
  }
  for (const std::string& source : sources) {
    if (SameIgnoringCase(grouped_name, source)) {
      return Status::Error("grouped database name " + grouped_name +
                           " is one of the databases to group and would be overwritten; "
                           "choose another -grouped_name");
    }
  }
  return Status();
}

bool DataDirectoryName(const std::string& name, std::string* directory) {
  directory->clear();
  // The empty test must stay first, because name.back() is undefined on an empty string.
  if (name.empty() || name.size() > 64 || name.back() == ' ' || name == "." || name == "..") {
    return false;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  for (const char c : name) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || byte == 0) {
      // Discards what was already encoded, so that a false result leaves `directory` empty.
      directory->clear();
      return false;
    }
    const bool kept = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                      (c >= 'A' && c <= 'Z') || c == '_';
    // "$" is 0x24 and becomes "@0024": bytes that get here are below 0x80, so the first two digits
    // are 00.
    if (kept) {
      *directory += c;
    } else {
      *directory += "@00";
      *directory += kHex[byte >> 4];
      *directory += kHex[byte & 0xf];
    }
  }
  return true;
}

}  // namespace sql_connect
