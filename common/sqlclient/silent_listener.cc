#include "common/sqlclient/silent_listener.h"

#include <stdexcept>

#if defined(_WIN32)
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace sqlclient {

namespace {

#if defined(_WIN32)
using Socket = SOCKET;
using AddressLength = int;
constexpr Socket kNoSocket = INVALID_SOCKET;
void CloseSocket(Socket socket) { ::closesocket(socket); }
#else
using Socket = int;
using AddressLength = socklen_t;
constexpr Socket kNoSocket = -1;
void CloseSocket(Socket socket) { ::close(socket); }
#endif

}  // namespace

SilentListener::SilentListener() {
#if defined(_WIN32)
  WSADATA winsock;
  if (WSAStartup(MAKEWORD(2, 2), &winsock) != 0) throw std::runtime_error("cannot start Winsock");
#endif
  const Socket listener = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed address leaves sin_port at 0, which lets the system pick a free port; getsockname
  // below then fills in the real one.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  AddressLength length = sizeof address;
  if (listener == kNoSocket || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener, 64) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // A constructor that throws runs no destructor, so an open socket has to be closed here.
    if (listener != kNoSocket) CloseSocket(listener);
    throw std::runtime_error("cannot listen on a loopback port");
  }
  socket_ = static_cast<std::uintptr_t>(listener);
  port_ = ntohs(address.sin_port);
}

SilentListener::~SilentListener() {
  CloseSocket(static_cast<Socket>(socket_));
#if defined(_WIN32)
  WSACleanup();
#endif
}

}  // namespace sqlclient
