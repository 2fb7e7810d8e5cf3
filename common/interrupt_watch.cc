#include "common/interrupt_watch.h"

#include <atomic>
#include <utility>

#include "common/detach.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <pthread.h>
#include <signal.h>
#endif

namespace common {

namespace {

std::function<void(std::string_view)>* handler = nullptr;

#if defined(_WIN32)

std::atomic<bool> handling{false};

// Windows runs this on a thread of its own for each console event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  const char* request = "a console event";
  switch (event) {
    case CTRL_C_EVENT: request = "Ctrl-C"; break;
    case CTRL_BREAK_EVENT: request = "Ctrl-Break"; break;
    case CTRL_CLOSE_EVENT: request = "the console closing"; break;
    default: return FALSE;
  }
  // A second event takes Windows' own way: the process ends.
  if (handling.exchange(true)) return FALSE;
  (*handler)(request);
  return TRUE;
}

#endif

}  // namespace

void WatchInterrupts(std::function<void(std::string_view request)> on_interrupt) {
  handler = new std::function<void(std::string_view)>(std::move(on_interrupt));
#if defined(_WIN32)
  SetConsoleCtrlHandler(nullptr, FALSE);  // Ctrl-C may have been disabled for the program
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
  sigset_t requests;
  sigemptyset(&requests);
  sigaddset(&requests, SIGINT);
  sigaddset(&requests, SIGTERM);
  // An ignored signal is discarded before it can be waited for.
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  pthread_sigmask(SIG_BLOCK, &requests, nullptr);
  Detach(std::thread([requests] {
    int number = 0;
    while (sigwait(&requests, &number) != 0) {
    }
    // From now on the next request reaches this thread the default way and
    // ends the process.
    pthread_sigmask(SIG_UNBLOCK, &requests, nullptr);
    (*handler)(number == SIGINT ? "SIGINT" : "SIGTERM");
  }));
#endif
}

}  // namespace common
