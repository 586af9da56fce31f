/*
 * Owns at most one QTcpSocket at a time. Activate replaces that socket and wires its connected,
 * readyRead and errorOccurred signals to the link's Connected, Received and Failed signals. Send
 * writes only while the socket is in the connected state.
 */
#include "transport/TcpClientLink.h"

namespace tarrabel {

TcpClientLink::TcpClientLink(QObject* parent) : QObject(parent) {}

TcpClientLink::~TcpClientLink() = default;

void TcpClientLink::Activate(const QString& host, quint16 port) {
    // A new socket for every attempt: an abandoned one can then report nothing more.
    if (socket_) {
        // Cutting the old socket's connections first keeps its late signals, such as any raised by
        // the abort, away from the link. Deletion waits for the event loop.
        socket_->disconnect(this);
        socket_->abort();
        socket_.release()->deleteLater();
    }
    socket_ = std::make_unique<QTcpSocket>();
    QTcpSocket* socket = socket_.get();
    connect(socket, &QTcpSocket::connected, this, [this, socket] {
        // Turns off send coalescing on each new connection, so short requests go out at once.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        emit Connected();
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        const QByteArray bytes = socket->readAll();
        if (!bytes.isEmpty()) {
            emit Received(bytes);
        }
    });
    connect(socket, &QTcpSocket::errorOccurred, this,
            [this, socket](QAbstractSocket::SocketError e) {
                if (e != QAbstractSocket::RemoteHostClosedError) {
                    emit Failed(socket->errorString());
                }
            });
    socket->connectToHost(host, port);
}

void TcpClientLink::Deactivate() {
    if (IsConnected()) {
        socket_->abort();
    }
}

bool TcpClientLink::IsConnected() const {
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

bool TcpClientLink::Send(const QByteArray& bytes, QString* error) {
    // A short write fails like a missing connection. If no socket was ever created the reason is
    // "Not connected", otherwise it is the socket's own error text.
    if (!IsConnected() || socket_->write(bytes.constData(), bytes.size()) != bytes.size()) {
        if (error) {
            *error = socket_ ? socket_->errorString() : QStringLiteral("Not connected");
        }
        return false;
    }
    return true;
}

} // namespace tarrabel
