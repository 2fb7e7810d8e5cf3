/*
 * Connects the SQL writers to the program by passing each sink call on to the configuration or the
 * event board.
 */
#include "generators/ratewright/run_sink.h"

#include "generators/configuration/configuration.h"
#include "generators/globalevents/globalevents.h"

namespace ratewright {

std::unique_ptr<sqlclient::Pool> RunSink::OpenDatabase() {
  return configuration::OpenExecutionDatabase();
}

void RunSink::StatementQueued() { globalevents::Board().SqlStarting(); }

void RunSink::StatementDone() { globalevents::Board().SqlDone(); }

void RunSink::PrintLine(std::string_view line) { configuration::PrintLine(line); }

void RunSink::EndRun(Ending ending, std::string_view text) {
  // Every ending but kAbort takes the CheckErr path.
  if (ending == Ending::kAbort) configuration::Abort(text);
  configuration::CheckErr(text);
}

}  // namespace ratewright
