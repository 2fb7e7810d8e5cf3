#include "confluxer/utils/interrupt.h"

#include <atomic>
#include <csignal>

namespace utils {

namespace {

std::atomic<int> caught_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void RecordSignal(int signal) {
  int none = 0;
  caught_signal.compare_exchange_strong(none, signal);
  std::signal(signal, SIG_DFL);
}

}  // namespace

void InstallInterruptHandlers() {
  std::signal(SIGINT, RecordSignal);
  std::signal(SIGTERM, RecordSignal);
}

int InterruptSignal() { return caught_signal.load(); }

std::string InterruptText() {
  switch (InterruptSignal()) {
    case 0: return "";
    case SIGINT: return "interrupted by SIGINT";
    case SIGTERM: return "interrupted by SIGTERM";
    default: return "interrupted by signal " + std::to_string(InterruptSignal());
  }
}

}  // namespace utils
