/*
 * Turns a run's counts and failures into console lines, without printing them.
 */
#include "confluxer/sql_connect/run_summary.h"

namespace sql_connect {

std::vector<std::string> SummaryLines(const RunSummary& summary, const std::string& log_directory) {
  std::string first = "grouped database " + summary.grouped_name + ": " +
                      std::to_string(summary.merged) +
                      " of " + std::to_string(summary.sources) + " sources merged";
  if (!summary.stopped.empty()) {
    first += "; " + summary.stopped + ", so " + summary.grouped_name + " is incomplete";
  }
  std::vector<std::string> lines = {first};
  for (const auto& [source, reason] : summary.failed) {
    lines.push_back("not merged: " + source + ": " + reason);
  }
  // The directory is joined as it stands, so it must end with its separator, as "./log/" does.
  std::string logs = "logs: " + log_directory + "BASE_" + summary.grouped_name + ".log";
  // A single source is the base alone, whose log is the BASE_ one.
  if (summary.sources > 1) logs += ", and CONCAT_<source>.log there for each further source";
  lines.push_back(logs);
  return lines;
}

}  // namespace sql_connect
