/*
 * Joins the serial port, TCP client and TCP server links to the master and slave engines and to
 * the host window. Received bytes are logged, passed to the engine's checker for the current
 * protocol, shown through the host, and followed by a redraw. Outgoing frames leave through
 * SendCommStr (serial, or TCP as master) or SendTcpReply (TCP as slave). SerialActive, TcpActive,
 * SendPending and PendingFrame live in the shared AppState. AttachEngines must run before serial
 * bytes arrive, since the serial path uses the engines without checking them.
 */
#include "app/LinkController.h"

#include "master/MasterCode.h"
#include "slave/SlaveCode.h"
#include "transport/PortNames.h"

namespace tarrabel {

namespace {

// Views, not copies: the bytes are only read while the call lasts, and the links copy what they
// keep (they write with the pointer-and-size calls, never storing the QByteArray itself).
ByteView ToBytes(const QByteArray& bytes) {
    return ByteView(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                    static_cast<std::size_t>(bytes.size()));
}

// fromRawData does not copy, so the result must not outlive the ByteString; every caller passes it
// straight into a write.
QByteArray ToQByteArray(const ByteString& bytes) {
    return QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                   static_cast<qsizetype>(bytes.size()));
}

} // namespace

LinkController::LinkController(AppState& app, LinkHost& host, QObject* parent)
    : QObject(parent), app_(app), host_(host), devices_(PortDevice), serial_(this), client_(this),
      server_(this) {
    connect(&serial_, &SerialPortLink::Received, this, &LinkController::Serial1PortReceive);
    // A write that fails after it was queued, or a device that goes away, fails like a write.
    connect(&serial_, &SerialPortLink::Failed, this, [this](const QString& reason) {
        // While the link is active, the failure is reported and the link closed with the usual
        // bookkeeping; otherwise the port is only closed quietly.
        if (app_.SerialActive) {
            SocketError(reason);
            CloseComm(app_.ComPort);
        } else {
            serial_.Close();
        }
    });
    connect(&client_, &TcpClientLink::Connected, this, &LinkController::TCPMasterSocketConnect);
    connect(&client_, &TcpClientLink::Received, this, &LinkController::TCPMasterSocketRead);
    connect(&client_, &TcpClientLink::Failed, this, &LinkController::TCPMasterSocketError);
    connect(&server_, &TcpServerLink::Accepted, this, &LinkController::TCPSlaveSocketAccept);
    connect(&server_, &TcpServerLink::Received, this, &LinkController::TCPSlaveSocketClientRead);
    connect(&server_, &TcpServerLink::ConnectionFailed, this,
            &LinkController::TCPSlaveSocketClientError);
    // Lets the slave drop what it kept for that connection. slave_ is null until AttachEngines.
    connect(&server_, &TcpServerLink::ConnectionGone, this, [this](ConnectionId c) {
        if (slave_) {
            slave_->ConnectionClosed(c);
        }
    });
}

void LinkController::AttachEngines(TMaster* master, TSlave* slave) {
    master_ = master;
    slave_ = slave;
}

// For example, "E" gives 1.
int LinkController::ParityCode(const std::string& parity) {
    if (parity == "N") {
        return 0;
    }
    if (parity == "E") {
        return 1;
    }
    if (parity == "O") {
        return 2;
    }
    return 0; // any other letter: no parity
}

// Opens nothing: it closes every link and stores the serial settings. The port opens later in
// PortActivate, or on demand in SendCommStr. Clearing SendPending keeps a frame queued under the
// old settings from being sent.
void LinkController::OpenComm(int port, int /*inputBuffer*/, int /*outputBuffer*/, int baud,
                              int dataBits, int parityCode, int stopBits) {
    // The driver's queues serve on Linux; the sizes the callers pass have nothing to set.
    serial_.Close();
    server_.Deactivate();
    client_.Deactivate();
    serial_.SelectPort(QString::fromStdString(devices_(port)));
    serial_.SetBaudRate(baud);
    serial_.SetDataBits(dataBits);
    serial_.SetParity(parityCode);
    serial_.SetStopBits(stopBits);
    serial_.SetRaiseDtrRtsOnOpen(true);
    app_.SendPending = false;
}

void LinkController::ApplySettings() {
    OpenComm(app_.ComPort, 1024, 1024, app_.BaudRate, app_.DataBits, ParityCode(app_.Parity),
             app_.StopBits);
}

// Serial links open at once. A TCP master only starts connecting, and TcpActive is set later in
// TCPMasterSocketConnect. A slave listens now.
void LinkController::PortActivate() {
    if (app_.Protocol == ProtocolAscii || app_.Protocol == ProtocolRtu) {
        QString reason;
        if (!serial_.Open(&reason)) {
            ActivationFailed(serial_.Device() + ": " + reason);
            return;
        }
        app_.SerialActive = true;
    } else if (app_.MasterMode) {
        client_.Activate(QString::fromStdString(app_.IpAddress), static_cast<quint16>(app_.IpPort));
    } else {
        QString reason;
        // The range check comes before the cast, which would otherwise wrap; for example, 70000
        // would become 4464.
        if (app_.IpPort < 0 || app_.IpPort > 65535 ||
            !server_.Activate(static_cast<quint16>(app_.IpPort), &reason)) {
            // Port 0 is excluded from the hint.
            if (app_.IpPort > 0 && app_.IpPort < 1024) {
                reason += QStringLiteral(" (ports below 1024 need root privileges or the "
                                         "CAP_NET_BIND_SERVICE capability)");
            }
            ActivationFailed(
                QStringLiteral("Listening on port %1: %2").arg(app_.IpPort).arg(reason));
            return;
        }
        app_.TcpActive = true; // QTcpServer listens at once: this is the listen event
    }
    host_.SetStatusReason(QString());
    host_.ShowPortActive(true);
}

// Clears both active flags and deactivates both TCP links, whichever one failed, and stops polling
// so nothing keeps using a dead link.
void LinkController::ActivationFailed(const QString& reason) {
    host_.SetStatusText("Socket Error");
    host_.SetStatusReason(reason);
    host_.ShowPortActive(false);
    app_.SerialActive = false;
    app_.TcpActive = false;
    server_.Deactivate();
    client_.Deactivate();
    host_.StopPolling();
}

// The port argument is unused. Each flag is checked separately, and polling stops even when
// nothing was open.
void LinkController::CloseComm(int /*port*/) {
    app_.SendPending = false;
    if (app_.SerialActive) {
        // DTR and RTS stay raised for the next open: a reopened link must work as before.
        host_.ShowPortActive(false);
        app_.SerialActive = false;
        serial_.Close();
    }
    if (app_.TcpActive) {
        host_.ShowPortActive(false);
        app_.TcpActive = false;
        client_.Deactivate();
        server_.Deactivate();
    }
    host_.StopPolling();
}

void LinkController::SocketError(const QString& reason) {
    host_.SetStatusText("Socket Error");
    host_.SetStatusReason(reason);
}

// Serial links open on demand. A TCP master that is not yet connected starts connecting and keeps
// the frame in PendingFrame for TCPMasterSocketConnect to send.
void LinkController::SendCommStr(int port, const ByteString& frame) {
    if (app_.Protocol == ProtocolAscii || app_.Protocol == ProtocolRtu) {
        if (!app_.SerialActive) {
            PortActivate();
        }
        QString reason;
        if (!serial_.Write(ToQByteArray(frame), &reason)) {
            SocketError(serial_.Device() + ": " + reason);
            CloseComm(port);
        }
    } else if (app_.MasterMode) {
        if (client_.IsConnected() && app_.TcpActive) {
            QString reason;
            if (!client_.Send(ToQByteArray(frame), &reason)) {
                SocketError(reason);
            }
            app_.SendPending = false;
        } else {
            PortActivate();
            app_.SendPending = true;
            app_.PendingFrame = frame;
        }
    }
    // A slave's TCP replies go through SendTcpReply, to the connection that asked.
    if (!app_.SendPending) {
        host_.LogSent(frame);
    }
}

void LinkController::SendTcpReply(ConnectionId connection, const ByteString& frame) {
    QString reason;
    if (!server_.Send(connection, ToQByteArray(frame), &reason)) {
        SocketError(reason);
    }
    app_.SendPending = false;
    host_.LogSent(frame);
}

// Logs only while the current protocol's link is marked active, so bytes that arrive after a close
// are not logged.
void LinkController::ReadCommStr(ByteView bytes) {
    const bool serial = app_.Protocol == ProtocolAscii || app_.Protocol == ProtocolRtu;
    if ((serial && app_.SerialActive) || (!serial && app_.TcpActive)) {
        host_.LogReceived(bytes);
    }
}

std::string LinkController::ResponsePrefix() const {
    // For example, WriteRequest 1 gives "Write - ", and PollCount 7 otherwise gives "Poll 7".
    return app_.WriteRequest == 1 ? "Write - " : "Poll " + std::to_string(app_.PollCount);
}

void LinkController::Serial1PortReceive(const QByteArray& received) {
    const ByteView bytes = ToBytes(received);
    ReadCommStr(bytes);
    // A slave set to TCP matches neither branch, so serial bytes are only logged.
    if (app_.MasterMode) {
        if (app_.Protocol == ProtocolRtu || app_.Protocol == ProtocolAscii) {
            const int outcome = app_.Protocol == ProtocolRtu ? master_->MasterCheckRTU(bytes)
                                                             : master_->MasterCheckASCII(bytes);
            host_.StatusDisplay(outcome, ResponsePrefix());
        }
    } else if (app_.Protocol == ProtocolRtu) {
        slave_->CheckModbusRTU(bytes);
    } else if (app_.Protocol == ProtocolAscii) {
        slave_->CheckModbusASCII(bytes);
    }
    host_.RedrawAfterReceive();
}

void LinkController::TCPMasterSocketConnect() {
    // The client is connected now, so a TCP master counts as active only from here.
    app_.TcpActive = true;
    if (app_.SendPending) {
        // Sent once: a later reconnection must not repeat a write request.
        app_.SendPending = false;
        QString reason;
        if (!client_.Send(ToQByteArray(app_.PendingFrame), &reason)) {
            SocketError(reason);
            // A pending frame that cannot be sent stops polling.
            host_.StopPolling();
        }
    }
}

void LinkController::TCPMasterSocketRead(const QByteArray& received) {
    const ByteView bytes = ToBytes(received);
    ReadCommStr(bytes);
    if (app_.MasterMode && master_) {
        host_.StatusDisplay(master_->MasterCheckTCP(bytes), ResponsePrefix());
    }
    host_.RedrawAfterReceive();
}

void LinkController::TCPMasterSocketError(const QString& reason) {
    // The reason is prefixed with the configured address and port, then polling stops and the
    // links close.
    SocketError(QStringLiteral("%1:%2: %3")
                    .arg(QString::fromStdString(app_.IpAddress))
                    .arg(app_.IpPort)
                    .arg(reason));
    host_.StopPolling();
    CloseComm(app_.ComPort);
}

void LinkController::TCPSlaveSocketAccept(ConnectionId) {
    host_.SetStatusText("Master Connected");
}

void LinkController::TCPSlaveSocketClientRead(ConnectionId connection, ByteView bytes) {
    ReadCommStr(bytes);
    if (!app_.MasterMode && app_.Protocol == ProtocolTcp && slave_) {
        // A false result means the stream has lost its framing, so only that connection is closed.
        if (!slave_->CheckModbusTCP(connection, bytes)) {
            server_.CloseConnection(connection); // no frame boundary to be found in this stream
        }
    }
    host_.RedrawAfterReceive();
}

void LinkController::TCPSlaveSocketClientError(ConnectionId connection, const QString& reason) {
    // One master's broken connection ends that connection only; the others are still served.
    SocketError(reason);
    server_.CloseConnection(connection);
}

} // namespace tarrabel
