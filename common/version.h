#ifndef COMMON_VERSION_H_
#define COMMON_VERSION_H_

namespace common {

// The build's version, the same in every program: the project's version and,
// when built from a git checkout, the commit ("1.0.0 (commit 0123456789ab)";
// a "+" after the commit means the tree had changes not committed). A static
// text; thread-safe.
const char* VersionText();

}  // namespace common

#endif  // COMMON_VERSION_H_
