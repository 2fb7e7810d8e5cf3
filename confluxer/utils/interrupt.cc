#include "confluxer/utils/interrupt.h"

#include <atomic>

namespace utils {

namespace {

// The first request's text, published whole before the flag can be seen set.
// Never freed: pollers may read it while the process exits.
std::atomic<const std::string*> recorded{nullptr};

}  // namespace

void RecordInterrupt(std::string_view request) {
  const std::string* text = new std::string("interrupted by " + std::string(request));
  const std::string* none = nullptr;
  if (!recorded.compare_exchange_strong(none, text)) delete text;
}

bool Interrupted() { return recorded.load() != nullptr; }

std::string InterruptText() {
  const std::string* text = recorded.load();
  return text != nullptr ? *text : std::string();
}

}  // namespace utils
