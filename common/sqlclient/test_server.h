#ifndef COMMON_SQLCLIENT_TEST_SERVER_H_
#define COMMON_SQLCLIENT_TEST_SERVER_H_

#include <filesystem>

#include "common/sqlclient/connection.h"

namespace sqlclient {

// The MariaDB server that scripts/mariadb-server started for the tests, found
// through the environment variable ZUMEK_TEST_SERVER_DIR. Throws
// std::runtime_error when it is not set or the server's files are missing.
Endpoint TestServerEndpoint();

// The running test server's data directory.
std::filesystem::path TestServerDataDir();

}  // namespace sqlclient

#endif  // COMMON_SQLCLIENT_TEST_SERVER_H_
