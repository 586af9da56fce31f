#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <vector>

#include "app/LinkController.h"
#include "app/MainForm.h"

namespace tarrabel::test {

// A TCP port on 127.0.0.1 that was free a moment ago.
inline quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Runs the event loop until `done` holds or `ms` have passed.
inline bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(1);
    }
    return true;
}

// A virtual null-modem cable: two pseudo-terminals joined by socat.
class PtyPair {
public:
    bool Start() {
        if (!dir_.isValid()) {
            return false;
        }
        a_ = dir_.filePath("ttyA");
        b_ = dir_.filePath("ttyB");
        process_.start("socat", {"pty,raw,echo=0,link=" + a_, "pty,raw,echo=0,link=" + b_});
        return WaitFor([this] { return QFileInfo::exists(a_) && QFileInfo::exists(b_); }, 5000);
    }
    ~PtyPair() { Stop(); }
    // The cable is pulled: both ends go away.
    void Stop() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }
    // Plugged in again, under the same names.
    bool Restart() {
        Stop();
        // A killed socat leaves its links behind, pointing at terminal numbers that another
        // test's cable may take over: until the new socat has replaced both, one of them would
        // seem to exist and lead to that other cable.
        QFile::remove(a_);
        QFile::remove(b_);
        process_.start("socat", {"pty,raw,echo=0,link=" + a_, "pty,raw,echo=0,link=" + b_});
        return WaitFor([this] { return QFileInfo::exists(a_) && QFileInfo::exists(b_); }, 5000);
    }
    const QString& A() const { return a_; }
    const QString& B() const { return b_; }

private:
    QTemporaryDir dir_;
    QProcess process_;
    QString a_;
    QString b_;
};

// Port numbers name the ends of the test's cable, as the port table names real devices.
inline void UseDevices(TMainForm& form, const QString& one, const QString& two) {
    form.Links().SetPortDevices([one, two](int n) { return (n == 1 ? one : two).toStdString(); });
}

// What confirming the configuration dialog does with a role and protocol.
inline void Configure(TMainForm& form, bool master, int protocol, int ipPort = 502,
                      const std::string& host = "127.0.0.1") {
    AppState& app = form.App();
    form.Links().CloseComm(app.ComPort);
    app.MasterMode = master;
    app.Protocol = protocol;
    app.IpPort = ipPort;
    app.IpAddress = host;
    form.Links().ApplySettings();
    if (!master) {
        form.Links().PortActivate();
    }
    form.ModeDisplay();
    form.DisplayRegs();
}

// A TCP peer that records what each connection sends and answers nothing.
class CaptureServer : public QObject {
public:
    CaptureServer() {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                const std::size_t index = received.size();
                sockets.push_back(s);
                received.emplace_back();
                connect(s, &QTcpSocket::readyRead, this,
                        [this, s, index] { received[index] += s->readAll(); });
            }
        });
    }
    quint16 Port() const { return server.serverPort(); }
    QTcpServer server;
    std::vector<QTcpSocket*> sockets;
    std::vector<QByteArray> received;
};

} // namespace tarrabel::test
