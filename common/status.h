#ifndef COMMON_STATUS_H_
#define COMMON_STATUS_H_

#include <string>
#include <utility>

namespace common {

// The outcome of an operation that reports failures as values: either ok or
// an error with its text. Cheap to copy; safe to pass between threads.
class Status {
 public:
  Status() = default;  // ok

  static Status Error(std::string message) { return Status(std::move(message)); }

  bool ok() const { return !failed_; }
  // The error text; empty when ok.
  const std::string& message() const { return message_; }

 private:
  explicit Status(std::string message) : failed_(true), message_(std::move(message)) {}

  bool failed_ = false;
  std::string message_;
};

}  // namespace common

#endif  // COMMON_STATUS_H_
