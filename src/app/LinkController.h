#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <string>

#include "app/AppState.h"
#include "app/LinkHost.h"
#include "toolkit/Link.h"
#include "transport/SerialPortLink.h"
#include "transport/TcpClientLink.h"
#include "transport/TcpServerLink.h"

namespace tarrabel {

class TMaster;
class TSlave;

// The link of both roles and all three framings: applying the settings (OpenComm), bringing the
// link up (PortActivate) and down (CloseComm), sending frames (SendCommStr), and handing what is
// received to the master's checkers or the slave's receivers.
class LinkController : public QObject, public Link {
    Q_OBJECT
public:
    LinkController(AppState& app, LinkHost& host, QObject* parent = nullptr);

    void AttachEngines(TMaster* master, TSlave* slave);
    // Which device a port number opens; the fixed port table unless a test says otherwise.
    void SetPortDevices(std::function<std::string(int)> devices) { devices_ = std::move(devices); }

    void OpenComm(int port, int inputBuffer, int outputBuffer, int baud, int dataBits,
                  int parityCode, int stopBits);
    // OpenComm with the settings of AppState.
    void ApplySettings();
    void PortActivate();
    void CloseComm(int port);
    void SendCommStr(int port, const ByteString& frame) override;
    void SendTcpReply(ConnectionId connection, const ByteString& frame) override;

    static int ParityCode(const std::string& parity);

    SerialPortLink& Serial() { return serial_; }
    TcpClientLink& Client() { return client_; }
    TcpServerLink& Server() { return server_; }

private:
    void Serial1PortReceive(const QByteArray& bytes);
    void TCPMasterSocketConnect();
    void TCPMasterSocketRead(const QByteArray& bytes);
    void TCPMasterSocketError(const QString& reason);
    void TCPSlaveSocketAccept(ConnectionId connection);
    void TCPSlaveSocketClientRead(ConnectionId connection, ByteView bytes);
    void TCPSlaveSocketClientError(ConnectionId connection, const QString& reason);

    // Passes received bytes to the traffic windows while the current link is up.
    void ReadCommStr(ByteView bytes);
    std::string ResponsePrefix() const;
    void SocketError(const QString& reason);
    void ActivationFailed(const QString& reason);

    AppState& app_;
    LinkHost& host_;
    TMaster* master_ = nullptr;
    TSlave* slave_ = nullptr;
    std::function<std::string(int)> devices_;
    SerialPortLink serial_;
    TcpClientLink client_;
    TcpServerLink server_;
};

} // namespace tarrabel
