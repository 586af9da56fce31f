#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <memory>

namespace tarrabel {

// The master's TCP connection: a non-blocking connect, send, and signals for the connection,
// received bytes and errors. A peer that closes the connection is no error: the socket just
// stops counting as connected.
class TcpClientLink : public QObject {
    Q_OBJECT
public:
    explicit TcpClientLink(QObject* parent = nullptr);
    ~TcpClientLink() override;

    // Starts a connection attempt, abandoning a pending one or an open connection.
    void Activate(const QString& host, quint16 port);
    // Closes an open connection; a pending attempt goes on.
    void Deactivate();
    bool IsConnected() const;
    bool Send(const QByteArray& bytes, QString* error);

signals:
    void Connected();
    void Received(const QByteArray& bytes);
    void Failed(const QString& reason);

private:
    std::unique_ptr<QTcpSocket> socket_;
};

} // namespace tarrabel
