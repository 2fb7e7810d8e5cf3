#ifndef COMMON_INTERRUPT_WATCH_H_
#define COMMON_INTERRUPT_WATCH_H_

#include <functional>
#include <string_view>

namespace common {

// Runs `on_interrupt` on a thread of its own when the process is asked to
// stop: SIGINT (Ctrl-C) or SIGTERM, on Windows Ctrl-C, Ctrl-Break or the
// console closing. It gets the request's name ("SIGINT", "SIGTERM", ...) and
// may do anything a thread may, such as talk to a server, before it ends the
// process; it is never called twice. A second request while it runs ends the
// process the system's way at once. Also when the program was started with
// those signals ignored.
//
// Call once, from the main thread, before any other thread starts: on POSIX
// the signals are blocked in the calling thread, and so in every thread it
// starts afterwards, and taken by the watching thread alone. The
// platform-specific code of this lives here alone.
void WatchInterrupts(std::function<void(std::string_view request)> on_interrupt);

}  // namespace common

#endif  // COMMON_INTERRUPT_WATCH_H_
