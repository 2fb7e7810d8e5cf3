/*
 * Builds the connection data of the test server from small files in the directory that
 * ZUMEK_TEST_SERVER_DIR names. Each value (port, user, password, data directory) is the first line
 * of its own file, read anew on every call.
 */
#include "common/sqlclient/test_server.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "common/utf8_path.h"

namespace sqlclient {

namespace {

std::filesystem::path ServerDir() {
  const char* dir = std::getenv("ZUMEK_TEST_SERVER_DIR");
  if (dir == nullptr || *dir == '\0') {
    throw std::runtime_error("ZUMEK_TEST_SERVER_DIR is not set: start scripts/mariadb-server");
  }
  return dir;
}

std::string ReadFirstLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  // An empty file fails getline and so gives the same error as a missing one. getline drops the
  // line's newline, so it does not end up in the password or a path.
  if (!in || !std::getline(in, line)) {
    throw std::runtime_error("cannot read " + common::Utf8FromPath(file) +
                             ": is the test server running?");
  }
  return line;
}

}  // namespace

Endpoint TestServerEndpoint() {
  const std::filesystem::path dir = ServerDir();
  Endpoint endpoint;
  endpoint.host = "127.0.0.1";
  endpoint.port = static_cast<unsigned>(std::stoul(ReadFirstLine(dir / "port")));
  endpoint.user = ReadFirstLine(dir / "user");
  endpoint.password = ReadFirstLine(dir / "password");
  return endpoint;
}

std::filesystem::path TestServerDataDir() { return ReadFirstLine(ServerDir() / "datadir"); }

}  // namespace sqlclient
