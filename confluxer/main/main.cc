// confluxer: merges ZUMEK output databases on a MariaDB or MySQL server into
// one grouped database. Steps: read and validate the options, connect, merge.

#include <iostream>
#include <string>
#include <vector>

#include "common/arguments.h"
#include "common/version.h"
#include "confluxer/sql_connect/connect.h"
#include "confluxer/sql_connect/inputs.h"
#include "confluxer/sql_connect/merge.h"
#include "confluxer/sql_connect/running_statements.h"
#include "confluxer/utils/files.h"
#include "confluxer/utils/log.h"

namespace {

// The run ended, but some sources were not merged: the grouped database
// holds the others.
constexpr int kSourcesFailed = 3;

}  // namespace

int main(int argc, char** argv) {
  utils::CreationMask();  // read while this is the only thread
  const std::vector<std::string> command_line = common::Utf8Arguments(argc, argv);
  const std::vector<std::string> args(command_line.begin() + 1, command_line.end());
  sql_connect::Connect conn;
  sql_connect::UserInputs inputs;
  utils::Status status;
  switch (sql_connect::GetUserInputs(command_line[0], args, std::cout, std::cerr, conn, inputs,
                                     status)) {
    case sql_connect::InputsOutcome::kExitOk:
      if (inputs.Version) std::cout << "Build: " << common::VersionText() << '\n';
      return 0;
    case sql_connect::InputsOutcome::kExitUsage: return 2;
    case sql_connect::InputsOutcome::kRun: break;
  }
  // Started only for a run: answering the options needs no second thread.
  const sql_connect::InterruptWatch interrupt_watch(conn);
  utils::Log& console = utils::Log::Console();
  if (!status.ok()) console.Fatal(status.message());
  status = sql_connect::LoadServer(conn);
  if (!status.ok()) console.Fatal(status.message());
  sql_connect::RunSummary summary;
  status = sql_connect::ConcatDBs(conn, inputs, &summary);
  if (!status.ok()) console.Fatal(status.message());
  return summary.failed.empty() ? 0 : kSourcesFailed;
}
