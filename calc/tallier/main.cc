#include <cstdio>

#include "calc/tallier/driver.h"

int main() {
  const int status = tallier::Run();
  // The pipeline threads are still blocked on their queues, which are never
  // destroyed; ending the process ends them.
  std::fflush(stdout);
  return status;
}
