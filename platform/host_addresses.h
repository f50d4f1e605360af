#pragma once
// The addresses of this host's own interfaces: a service that listens on one of them (and not on
// loopback) is asked there, and nowhere else off loopback.
#include <sys/socket.h>

#include <string>
#include <vector>

namespace platform {

// Every IPv4 and IPv6 address of the host's interfaces, as inet_ntop writes it (IPv6 without
// brackets or zone); none where they cannot be listed.
std::vector<std::string> OwnAddresses();

// address as inet_ntop writes it ("" for anything but IPv4 and IPv6).
std::string AddressText(const sockaddr* address);

// text (an IPv4 address, or IPv6 in or out of brackets) as inet_ntop writes it; "" where it is
// no address (a name).
std::string NormalAddress(const std::string& text);

}  // namespace platform
