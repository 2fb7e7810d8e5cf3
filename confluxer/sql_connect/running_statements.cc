#include "confluxer/sql_connect/running_statements.h"

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <vector>

#include "common/interrupt_watch.h"
#include "confluxer/utils/interrupt.h"
#include "confluxer/utils/log.h"

namespace sql_connect {

namespace {

// How often statements that outlive their KILL QUERY are asked again: one
// may have reached the server just after the previous round.
constexpr std::chrono::milliseconds kKillAgain(500);

}  // namespace

// Never freed: the handler keeps it for as long as the process lives.
struct InterruptWatch::State {
  std::mutex mu;
  std::condition_variable run_over_cv;
  const Connect* conn = nullptr;  // null once the run is over
};

sqlclient::ConnectionRegistry& RunningStatements() {
  static auto* const running = new sqlclient::ConnectionRegistry();
  return *running;
}

std::string StoppingText(std::size_t running) {
  return "stopping: " + std::to_string(running) + (running == 1 ? " statement" : " statements") +
         " running; Ctrl-C again to quit now";
}

InterruptWatch::InterruptWatch(const Connect& conn) : state_(new State) {
  state_->conn = &conn;
  State* const state = state_;
  common::WatchInterrupts([state](std::string_view request) {
    utils::RecordInterrupt(request);
    // Held over each round, so that the end of the run waits for it.
    std::unique_lock<std::mutex> lock(state->mu);
    if (state->conn == nullptr) return;
    utils::Log& console = utils::Log::Console();
    console.Print(StoppingText(RunningStatements().Ids().size()));
    bool complained = false;
    do {
      const std::vector<std::uint64_t> ids = RunningStatements().Ids();
      // A listed statement runs on a connection, so LoadServer has long set
      // Cfg, which nothing changes afterwards.
      if (!ids.empty()) {
        const sqlclient::Endpoint& endpoint = state->conn->Cfg;
        const sqlclient::StopOutcome outcome = sqlclient::StopStatements(endpoint, ids);
        if (!outcome.error.empty() && !complained) {
          console.Print("cannot stop the statements running on " + endpoint.host + ":" +
                        std::to_string(endpoint.port) + ": " + outcome.error);
          complained = true;
        }
      }
    } while (!state->run_over_cv.wait_for(lock, kKillAgain,
                                          [state] { return state->conn == nullptr; }));
  });
}

InterruptWatch::~InterruptWatch() {
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->conn = nullptr;
  }
  state_->run_over_cv.notify_all();
}

}  // namespace sql_connect
