#include "confluxer/sql_connect/running_statements.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "common/sqlclient/error.h"
#include "confluxer/utils/interrupt.h"
#include "confluxer/utils/log.h"

namespace sql_connect {

namespace {

// How often the watch looks for the signal: short enough to feel immediate.
constexpr std::chrono::milliseconds kPoll(50);
// How often statements that outlive their KILL QUERY are asked again: one
// may have reached the server just after the previous round.
constexpr std::chrono::milliseconds kKillAgain(500);

}  // namespace

RunningStatements& RunningStatements::Process() {
  static RunningStatements* const running = new RunningStatements;
  return *running;
}

void RunningStatements::Add(std::uint64_t id, const sqlclient::Endpoint& endpoint) {
  std::lock_guard<std::mutex> lock(mu_);
  running_[id] = endpoint;
}

void RunningStatements::Remove(std::uint64_t id) {
  std::lock_guard<std::mutex> lock(mu_);
  running_.erase(id);
}

std::map<std::uint64_t, sqlclient::Endpoint> RunningStatements::Snapshot() const {
  std::lock_guard<std::mutex> lock(mu_);
  return running_;
}

std::string StoppingText(std::size_t running) {
  return "stopping: " + std::to_string(running) + (running == 1 ? " statement" : " statements") +
         " running; Ctrl-C again to quit now";
}

InterruptWatch::InterruptWatch() : thread_([this] { Watch(); }) {}

InterruptWatch::~InterruptWatch() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    done_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void InterruptWatch::Watch() {
  std::unique_lock<std::mutex> lock(mu_);
  while (!wake_.wait_for(lock, kPoll, [this] { return done_; })) {
    if (utils::InterruptSignal() != 0) break;
  }
  if (done_) return;
  utils::Log& console = utils::Log::Console();
  console.Print(StoppingText(RunningStatements::Process().Snapshot().size()));
  // One connection per server the statements run on; in practice one.
  std::map<std::string, std::unique_ptr<sqlclient::Connection>> killers;
  bool complained = false;
  do {
    lock.unlock();  // it guards done_ only, not the round over the network
    for (const auto& [id, endpoint] : RunningStatements::Process().Snapshot()) {
      const std::string where = endpoint.host + ":" + std::to_string(endpoint.port);
      try {
        std::unique_ptr<sqlclient::Connection>& killer = killers[where];
        if (killer == nullptr || !killer->healthy()) {
          killer = std::make_unique<sqlclient::Connection>(sqlclient::Connection::Open(endpoint));
        }
        killer->Execute("KILL QUERY " + std::to_string(id));
      } catch (const sqlclient::Error& e) {
        // 1094: the statement ended and its connection closed meanwhile.
        if (e.code() != 1094 && !complained) {
          console.Print("cannot stop the statements running on " + where + ": " + e.what());
          complained = true;
        }
      }
    }
    lock.lock();
  } while (!wake_.wait_for(lock, kKillAgain, [this] { return done_; }));
}

}  // namespace sql_connect
