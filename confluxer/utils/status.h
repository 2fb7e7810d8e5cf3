#ifndef CONFLUXER_UTILS_STATUS_H_
#define CONFLUXER_UTILS_STATUS_H_

#include "common/status.h"

namespace utils {

using Status = common::Status;

}  // namespace utils

#endif  // CONFLUXER_UTILS_STATUS_H_
