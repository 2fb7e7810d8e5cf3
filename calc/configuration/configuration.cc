/*
 * Prints both configuration messages back to back, with no work between them.
 */
#include "calc/configuration/configuration.h"

#include <cstdio>

namespace configuration {

void Setup() {
  std::printf("Reading the global configuration values...\n");
  std::printf("Done reading the global configuration values.\n");
}

}  // namespace configuration
