#ifndef CONFLUXER_SQL_CONNECT_RUN_SUMMARY_H_
#define CONFLUXER_SQL_CONNECT_RUN_SUMMARY_H_

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace sql_connect {

// What a merge run did, for the console report at its end. Filled and read
// on the main thread.
struct RunSummary {
  std::string grouped_name;
  std::size_t sources = 0;  // in the sorted list, the base included
  std::size_t merged = 0;   // the base once cloned, and the sources merged into it
  // Sources that were not merged and why, in the order they were reported.
  std::vector<std::pair<std::string, std::string>> failed;
  std::string stopped;  // what ended the run early, if anything
};

// The report: "grouped database g: m of n sources merged" (with what
// stopped the run and "g is incomplete" when it stopped), one "not merged: source:
// reason" line per failed source, and where the run's logs are, below
// `log_directory`.
std::vector<std::string> SummaryLines(const RunSummary& summary, const std::string& log_directory);

}  // namespace sql_connect

#endif  // CONFLUXER_SQL_CONNECT_RUN_SUMMARY_H_
