#ifndef COMMON_SQLCLIENT_ERROR_H_
#define COMMON_SQLCLIENT_ERROR_H_

#include <stdexcept>
#include <string>

namespace sqlclient {

// A failure reported by the client library or the server. what() is its text;
// code() the server's or client's error number (0 for failures of our own).
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message, unsigned code = 0)
      : std::runtime_error(message), code_(code) {}
  unsigned code() const { return code_; }

 private:
  unsigned code_;
};

}  // namespace sqlclient

#endif  // COMMON_SQLCLIENT_ERROR_H_
