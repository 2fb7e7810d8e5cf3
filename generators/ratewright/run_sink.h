#ifndef GENERATORS_RATEWRIGHT_RUN_SINK_H_
#define GENERATORS_RATEWRIGHT_RUN_SINK_H_

#include <memory>
#include <string_view>

#include "generators/sqlutility/writeoutput/writeoutput.h"

namespace ratewright {

// The program's side of the SQL writers: connections to the execution
// database of the configuration, statements counted on the event board,
// progress on standard output and failures through the panic path (CheckErr,
// Abort). Stateless; thread-safe once the configuration is set up.
class RunSink : public sqlutility::Sink {
 public:
  std::unique_ptr<sqlclient::Pool> OpenDatabase() override;
  void StatementQueued() override;
  void StatementDone() override;
  void PrintLine(std::string_view line) override;

 protected:
  void EndRun(Ending ending, std::string_view text) override;
};

}  // namespace ratewright

#endif  // GENERATORS_RATEWRIGHT_RUN_SINK_H_
