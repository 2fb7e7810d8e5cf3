/*
 * Joins string literals into the version text, leaving the commit out when its literal is empty.
 */
#include "common/version.h"

#include "common/build_version.h"

namespace common {

const char* VersionText() {
  return sizeof(ZUMEK_COMMIT) > 1 ? ZUMEK_VERSION " (commit " ZUMEK_COMMIT ")" : ZUMEK_VERSION;
}

}  // namespace common
