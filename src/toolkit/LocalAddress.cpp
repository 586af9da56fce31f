/*
 * Finds this machine's IPv4 address by resolving its own host name with getaddrinfo, restricted to
 * IPv4 stream entries, and keeping the text of the last entry that converts.
 */
#include "toolkit/LocalAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarrabel {

std::string LocalIP() {
    char host[64] = {};
    // Passing one byte less than the buffer keeps the zero-filled last byte as a terminator even
    // if the name is cut.
    if (gethostname(host, sizeof host - 1) != 0) {
        return {};
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &list) != 0 || list == nullptr) {
        return {};
    }
    std::string last;
    // Each entry that converts overwrites the one before.
    for (const addrinfo* a = list; a != nullptr; a = a->ai_next) {
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr) {
            last = text;
        }
    }
    freeaddrinfo(list);
    return last;
}

} // namespace tarrabel
