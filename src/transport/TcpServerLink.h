#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <map>
#include <memory>

#include "toolkit/Link.h"

namespace tarrabel {

// The slave's TCP server: listens on all interfaces (IPv6 and IPv4) and keeps its connections
// by a number that is never reused, so a late reply can never reach a newer connection.
//
// It works on the sockets directly, watched by the event loop: one receive call per burst and
// one send per reply, which is what a slave answering thousands of requests a second needs.
// After serving a request it looks out for the next one for a few tens of microseconds before
// going back to the event loop (see ServeWhileBusy).
class TcpServerLink : public QObject {
    Q_OBJECT
public:
    explicit TcpServerLink(QObject* parent = nullptr);
    ~TcpServerLink() override;

    bool Activate(quint16 port, QString* error);
    // Stops listening and closes every connection.
    void Deactivate();
    bool IsListening() const { return listener_ >= 0; }
    quint16 Port() const { return port_; }
    std::size_t ConnectionCount() const { return connections_.size(); }

    bool Send(ConnectionId connection, const QByteArray& bytes, QString* error);
    void CloseConnection(ConnectionId connection);

signals:
    void Accepted(ConnectionId connection);
    // The bytes are valid during the signal only.
    void Received(ConnectionId connection, tarrabel::ByteView bytes);
    void ConnectionFailed(ConnectionId connection, const QString& reason);
    void ConnectionGone(ConnectionId connection);

private:
    struct Connection {
        int fd = -1;
        std::unique_ptr<QSocketNotifier> readable;
        std::unique_ptr<QSocketNotifier> writable; // only while replies wait for the kernel
        QByteArray unsent;
    };

    void Accept();
    // A connection's readiness event: serves it, then whatever arrives on any connection soon
    // after.
    void Read(ConnectionId id);
    // One receive call; true when it brought bytes.
    bool ReadOnce(ConnectionId id);
    void ServeWhileBusy();
    void Flush(ConnectionId id);
    // Closes the socket; `notify` tells the listeners (not from the destructor).
    void Drop(ConnectionId id, bool notify);

    int listener_ = -1;
    quint16 port_ = 0;
    std::unique_ptr<QSocketNotifier> acceptNotifier_;
    std::map<ConnectionId, Connection> connections_;
    ConnectionId nextId_ = 1;
    bool serving_ = false;   // inside ServeWhileBusy: a nested event loop must not start another
    bool lookedOut_ = false; // until the event loop has gone round since the last look-out
};

} // namespace tarrabel
