#ifndef COMMON_SQLCLIENT_SILENT_LISTENER_H_
#define COMMON_SQLCLIENT_SILENT_LISTENER_H_

#include <cstdint>

namespace sqlclient {

// For tests: a TCP listener on 127.0.0.1 that lets clients connect (the
// system accepts them into its backlog) but never answers, like a hung
// server. Closed by the destructor.
class SilentListener {
 public:
  // Throws std::runtime_error when no loopback port can be had.
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  unsigned port() const { return port_; }

 private:
  std::uintptr_t socket_ = 0;  // the platform's socket handle
  unsigned port_ = 0;
};

}  // namespace sqlclient

#endif  // COMMON_SQLCLIENT_SILENT_LISTENER_H_
