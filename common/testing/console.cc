/*
 * Points the descriptor of standard output at standard error, flushing first because text still
 * buffered would otherwise come out there too.
 */
#include "common/testing/console.h"

#include <cstdio>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace common::testing {

void StandardOutputToStandardError() {
  std::fflush(stdout);
#if defined(_WIN32)
  _dup2(_fileno(stderr), _fileno(stdout));
#else
  dup2(fileno(stderr), fileno(stdout));
#endif
}

}  // namespace common::testing
