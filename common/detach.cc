#include "common/detach.h"

#include <mutex>
#include <utility>
#include <vector>

namespace common {

void Detach(std::thread thread) {
#if defined(_WIN32)
  // Never destroyed: detached threads may still be starting at exit.
  static std::mutex* const mu = new std::mutex;
  static std::vector<std::thread>* const kept = new std::vector<std::thread>;
  std::lock_guard<std::mutex> lock(*mu);
  kept->push_back(std::move(thread));
#else
  thread.detach();
#endif
}

}  // namespace common
