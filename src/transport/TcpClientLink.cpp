#include "transport/TcpClientLink.h"

namespace tarrabel {

TcpClientLink::TcpClientLink(QObject* parent) : QObject(parent) {
    connect(&socket_, &QTcpSocket::connected, this, [this] {
        socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        emit Connected();
    });
    connect(&socket_, &QTcpSocket::readyRead, this, [this] {
        const QByteArray bytes = socket_.readAll();
        if (!bytes.isEmpty()) {
            emit Received(bytes);
        }
    });
    connect(&socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (e != QAbstractSocket::RemoteHostClosedError) {
            emit Failed(socket_.errorString());
        }
    });
}

void TcpClientLink::Activate(const QString& host, quint16 port) {
    socket_.abort();
    socket_.connectToHost(host, port);
}

void TcpClientLink::Deactivate() {
    if (IsConnected()) {
        socket_.abort();
    }
}

bool TcpClientLink::Send(const QByteArray& bytes, QString* error) {
    if (!IsConnected() || socket_.write(bytes) != bytes.size()) {
        if (error) {
            *error = socket_.errorString();
        }
        return false;
    }
    return true;
}

} // namespace tarrabel
