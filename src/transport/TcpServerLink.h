#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <map>

#include "toolkit/Link.h"

namespace tarrabel {

// The slave's TCP server: listens on all interfaces and keeps its connections by a number that
// is never reused, so a late reply can never reach a newer connection.
class TcpServerLink : public QObject {
    Q_OBJECT
public:
    explicit TcpServerLink(QObject* parent = nullptr);
    ~TcpServerLink() override;

    bool Activate(quint16 port, QString* error);
    // Stops listening and closes every connection.
    void Deactivate();
    bool IsListening() const { return server_.isListening(); }
    quint16 Port() const { return server_.serverPort(); }
    std::size_t ConnectionCount() const { return connections_.size(); }

    bool Send(ConnectionId connection, const QByteArray& bytes, QString* error);
    void CloseConnection(ConnectionId connection);

signals:
    void Accepted(ConnectionId connection);
    void Received(ConnectionId connection, const QByteArray& bytes);
    void ConnectionFailed(ConnectionId connection, const QString& reason);
    void ConnectionGone(ConnectionId connection);

private:
    void Accept();
    void Forget(ConnectionId connection);

    QTcpServer server_;
    std::map<ConnectionId, QTcpSocket*> connections_;
    ConnectionId nextId_ = 1;
};

} // namespace tarrabel
