// The socket-error texts, by Winsock number, exactly as the log has always shown them.
#include "host/SocketErrorText.h"

namespace {

// Each code appears once, and order does not matter to the lookup. Some entries hold only the
// symbolic name, with no description after it.
const struct {
  int m_Code;
  const char* m_Text;
} kTexts[] = {
    {10014, "WSAEFAULT. Argument to small or not in a valid part of the process address space."},
    {10022, "WSAEINVAL   Generic error message. Check with Winsock manual pages."},
    {10024, "WSAEMFILE   No more file descriptors are available."},
    {10035, "WSAEWOULDBLOCK   The socket is marked as nonblocking and no connections are present to be accepted."},
    {10036, "WSAEINPROGRESS   A blocking Windows Sockets operation is in progress."},
    {10038, "WSAENOTSOCK   The descriptor is not a socket."},
    {10041, "WSAEPROTOTYPE   The specified port is the wrong type for this socket."},
    {10042, "WSAENOPROTOOPT   The option is unknown or unsupported. In particular, SO_BROADCAST is not "
            "supported on sockets of type SOCK_STREAM, while SO_DONTLINGER, SO_KEEPALIVE, SO_LINGER, and "
            "SO_OOBINLINE are not supported on sockets of type SOCK_DGRAM."},
    {10043, "WSAEPROTONOSUPPORT   The specified port is not supported."},
    {10044, "WSAESOCKTNOSUPPORT   The specified socket type is not supported in this address family."},
    {10045, "WSAEOPNOTSUPP   The referenced socket is not of a type that supports the Listen operation."},
    {10047, "WSAEAFNOSUPPORT   The specified address family is not supported."},
    {10048, "WSAEADDRINUSE   An attempt has been made to listen on an address in use."},
    {10049, "WSAEADDRNOTAVAIL"},
    {10050, "WSAENETDOWN   The Windows Sockets implementation detected that the network subsystem failed."},
    {10052, "WSAENETRESET   Connection has timed out when SO_KEEPALIVE is set."},
    {10055, "WSAENOBUFS   No buffer space is available."},
    {10056, "WSAEISCONN   The socket is already connected."},
    {10057, "WSAENOTCONN   Connection has been reset when SO_KEEPALIVE is set."},
    {10058, "WSAESHUTDOWN"},
    {10064, "WSAEHOSTDOWN"},
    {10065, "WSAEHOSTUNREACH"},
    {10093, "WSANOTINITIALISED   A successful AfxSocketInit must occur before using this API."},
};

}  // namespace

// A linear scan over about two dozen entries returns the text for the first equal code.
std::string SocketErrorText(int wsaError) {
  for (const auto& entry : kTexts)
    if (entry.m_Code == wsaError) return entry.m_Text;
  // Any code not in the table, including 0 or a negative, gets its decimal number: 10060 gives
  // "UNKNOWN ERROR (10060)", and -1 gives "UNKNOWN ERROR (-1)".
  return "UNKNOWN ERROR (" + std::to_string(wsaError) + ")";
}
