#include "transport/TcpServerLink.h"

#include <QHostAddress>

namespace tarrabel {

TcpServerLink::TcpServerLink(QObject* parent) : QObject(parent) {
    connect(&server_, &QTcpServer::newConnection, this, &TcpServerLink::Accept);
}

TcpServerLink::~TcpServerLink() {
    // No signals from here on: whoever listens may already be gone.
    for (auto& [id, socket] : connections_) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
    connections_.clear();
}

bool TcpServerLink::Activate(quint16 port, QString* error) {
    if (server_.isListening()) {
        return true;
    }
    if (!server_.listen(QHostAddress::Any, port)) {
        if (error) {
            *error = server_.errorString();
        }
        return false;
    }
    return true;
}

void TcpServerLink::Deactivate() {
    server_.close();
    while (!connections_.empty()) {
        CloseConnection(connections_.begin()->first);
    }
}

void TcpServerLink::Accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        const ConnectionId id = nextId_++;
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connections_[id] = socket;
        connect(socket, &QTcpSocket::readyRead, this, [this, id, socket] {
            const QByteArray bytes = socket->readAll();
            if (!bytes.isEmpty()) {
                emit Received(id, bytes);
            }
        });
        connect(socket, &QTcpSocket::errorOccurred, this,
                [this, id, socket](QAbstractSocket::SocketError e) {
                    if (e != QAbstractSocket::RemoteHostClosedError) {
                        emit ConnectionFailed(id, socket->errorString());
                    }
                });
        connect(socket, &QTcpSocket::disconnected, this, [this, id] { Forget(id); });
        emit Accepted(id);
    }
}

bool TcpServerLink::Send(ConnectionId connection, const QByteArray& bytes, QString* error) {
    const auto it = connections_.find(connection);
    if (it == connections_.end()) {
        if (error) {
            *error = QStringLiteral("Connection closed");
        }
        return false;
    }
    if (it->second->write(bytes) != bytes.size()) {
        if (error) {
            *error = it->second->errorString();
        }
        return false;
    }
    return true;
}

void TcpServerLink::CloseConnection(ConnectionId connection) {
    const auto it = connections_.find(connection);
    if (it == connections_.end()) {
        return;
    }
    QTcpSocket* socket = it->second;
    connections_.erase(it);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    emit ConnectionGone(connection);
}

void TcpServerLink::Forget(ConnectionId connection) {
    const auto it = connections_.find(connection);
    if (it == connections_.end()) {
        return;
    }
    it->second->deleteLater();
    connections_.erase(it);
    emit ConnectionGone(connection);
}

} // namespace tarrabel
