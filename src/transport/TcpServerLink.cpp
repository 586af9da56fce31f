#include "transport/TcpServerLink.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace tarrabel {

namespace {

QString SystemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A notifier may be let go from inside its own signal: it is deleted once that is over.
void Retire(std::unique_ptr<QSocketNotifier>& notifier) {
    if (notifier) {
        notifier->setEnabled(false);
        notifier.release()->deleteLater();
    }
}

// A listening socket on all interfaces: IPv6 accepting IPv4 too where the machine has IPv6.
int Listen(quint16 port, int* error) {
    for (const int family : {AF_INET6, AF_INET}) {
        const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            *error = errno;
            continue;
        }
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        int rc;
        if (family == AF_INET6) {
            const int off = 0;
            ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
            sockaddr_in6 address{};
            address.sin6_family = AF_INET6;
            address.sin6_addr = in6addr_any;
            address.sin6_port = htons(port);
            rc = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        } else {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_ANY);
            address.sin_port = htons(port);
            rc = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
        if (rc == 0 && ::listen(fd, SOMAXCONN) == 0) {
            return fd;
        }
        *error = errno;
        ::close(fd);
        if (*error != EAFNOSUPPORT && *error != EADDRNOTAVAIL) {
            return -1; // the port itself is the problem (in use, no permission)
        }
    }
    return -1;
}

quint16 BoundPort(int fd) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        return 0;
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    }
    return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

} // namespace

TcpServerLink::TcpServerLink(QObject* parent) : QObject(parent) {}

TcpServerLink::~TcpServerLink() {
    // No signals from here on: whoever listens may already be gone.
    while (!connections_.empty()) {
        Drop(connections_.begin()->first, false);
    }
    if (listener_ >= 0) {
        acceptNotifier_.reset();
        ::close(listener_);
    }
}

bool TcpServerLink::Activate(quint16 port, QString* error) {
    if (listener_ >= 0) {
        return true;
    }
    int code = 0;
    listener_ = Listen(port, &code);
    if (listener_ < 0) {
        if (error) {
            *error = SystemError(code);
        }
        return false;
    }
    port_ = BoundPort(listener_);
    acceptNotifier_ = std::make_unique<QSocketNotifier>(listener_, QSocketNotifier::Read);
    connect(acceptNotifier_.get(), &QSocketNotifier::activated, this, &TcpServerLink::Accept);
    return true;
}

void TcpServerLink::Deactivate() {
    if (listener_ >= 0) {
        Retire(acceptNotifier_);
        ::close(listener_);
        listener_ = -1;
        port_ = 0;
    }
    while (!connections_.empty()) {
        Drop(connections_.begin()->first, true);
    }
}

void TcpServerLink::Accept() {
    for (;;) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            return; // EAGAIN: all taken; anything else: the master is gone already
        }
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        const ConnectionId id = nextId_++;
        Connection& c = connections_[id];
        c.fd = fd;
        c.readable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(c.readable.get(), &QSocketNotifier::activated, this, [this, id] { Read(id); });
        emit Accepted(id);
    }
}

void TcpServerLink::Read(ConnectionId id) {
    if (ReadOnce(id)) {
        ServeWhileBusy();
    }
}

void TcpServerLink::ServeWhileBusy() {
    // A master that polls back to back sends its next request some tens of microseconds after
    // our reply, and with several masters another request is usually on its way already. Going
    // to sleep in the event loop in between makes each master's send pay for waking us (on a
    // virtual machine an interrupt to the other processor), which costs the masters more than
    // the look-out costs us. So the connections are polled, without blocking, for a short while
    // after a request served; then the event loop, its timers and the window get their turn.
    // Once per round of the event loop: the other connections' readiness events of the same
    // round, already served here, must not each start a look-out of their own.
    constexpr auto kLookOut = std::chrono::microseconds(50);
    constexpr auto kLongest = std::chrono::milliseconds(2);
    if (serving_ || lookedOut_) {
        return;
    }
    serving_ = true;
    lookedOut_ = true;
    QMetaObject::invokeMethod(this, [this] { lookedOut_ = false; }, Qt::QueuedConnection);
    const auto begin = std::chrono::steady_clock::now();
    auto lastServed = begin;
    std::vector<pollfd> fds;
    std::vector<ConnectionId> ids;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastServed > kLookOut || now - begin > kLongest || connections_.empty()) {
            break;
        }
        fds.clear();
        ids.clear();
        for (const auto& [id, c] : connections_) {
            fds.push_back(pollfd{c.fd, POLLIN, 0});
            ids.push_back(id);
        }
        if (::poll(fds.data(), fds.size(), 0) <= 0) {
            continue;
        }
        bool served = false;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            // ReadOnce looks the connection up again: a reply may have closed it.
            if (fds[i].revents != 0 && ReadOnce(ids[i])) {
                served = true;
            }
        }
        if (served) { // a connection that only reports an error or its end does not keep us
            lastServed = std::chrono::steady_clock::now();
        }
    }
    serving_ = false;
}

bool TcpServerLink::ReadOnce(ConnectionId id) {
    const auto it = connections_.find(id);
    if (it == connections_.end()) {
        return false;
    }
    char buffer[4096];
    const ssize_t n = ::recv(it->second.fd, buffer, sizeof buffer, 0);
    if (n > 0) {
        emit Received(id, ByteView(reinterpret_cast<const std::uint8_t*>(buffer),
                                   static_cast<std::size_t>(n)));
        return true;
    }
    if (n == 0) {
        Drop(id, true); // the master closed the connection
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        const int code = errno;
        emit ConnectionFailed(id, SystemError(code));
    }
    return false;
}

bool TcpServerLink::Send(ConnectionId connection, const QByteArray& bytes, QString* error) {
    const auto it = connections_.find(connection);
    if (it == connections_.end()) {
        if (error) {
            *error = QStringLiteral("Connection closed");
        }
        return false;
    }
    Connection& c = it->second;
    if (!c.unsent.isEmpty()) {
        c.unsent.append(bytes.constData(), bytes.size()); // in order, behind what waits
        return true;
    }
    const ssize_t n =
        ::send(c.fd, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        if (error) {
            *error = SystemError(errno);
        }
        return false;
    }
    const qsizetype sent = n < 0 ? 0 : static_cast<qsizetype>(n);
    if (sent < bytes.size()) {
        // The master is not reading: the rest goes out when the socket can take it.
        c.unsent = QByteArray(bytes.constData() + sent, bytes.size() - sent); // a copy of its own
        c.writable = std::make_unique<QSocketNotifier>(c.fd, QSocketNotifier::Write);
        connect(c.writable.get(), &QSocketNotifier::activated, this,
                [this, connection] { Flush(connection); });
    }
    return true;
}

void TcpServerLink::Flush(ConnectionId id) {
    const auto it = connections_.find(id);
    if (it == connections_.end()) {
        return;
    }
    Connection& c = it->second;
    const ssize_t n =
        ::send(c.fd, c.unsent.constData(), static_cast<size_t>(c.unsent.size()), MSG_NOSIGNAL);
    if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            const int code = errno;
            emit ConnectionFailed(id, SystemError(code));
        }
        return;
    }
    c.unsent.remove(0, static_cast<qsizetype>(n));
    if (c.unsent.isEmpty()) {
        Retire(c.writable);
    }
}

void TcpServerLink::CloseConnection(ConnectionId connection) {
    Drop(connection, true);
}

void TcpServerLink::Drop(ConnectionId id, bool notify) {
    const auto it = connections_.find(id);
    if (it == connections_.end()) {
        return;
    }
    Connection& c = it->second;
    if (notify) {
        Retire(c.readable);
        Retire(c.writable);
    }
    c.readable.reset();
    c.writable.reset();
    ::close(c.fd);
    connections_.erase(it);
    if (notify) {
        emit ConnectionGone(id);
    }
}

} // namespace tarrabel
