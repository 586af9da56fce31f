/*
 * Drives a master form over TCP against a capturing test server and checks the poll cycle byte by
 * byte on the server side. Each form gets a one-hour poll period, so its own timer never ticks
 * during a test; every poll is triggered by calling Timer1Timer directly. The tests cover several
 * paths: the poll button toggling polling, Read sending once, replies landing in the store and
 * grid, time-outs, refused connections, a dropped link reconnecting with a new request, and Exit
 * closing the link. Waits go through WaitFor or qWait because the socket work happens on the event
 * loop.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>
#include <vector>

#include "GuiTestSupport.h"
#include "app/StatusText.h"
#include "master/MasterCode.h"
#include "view/RegisterGridModel.h"
#include "view/RegisterStore.h"

namespace tarrabel {

using test::CaptureServer;
using test::Configure;
using test::FreePort;
using test::WaitFor;

class PollCycleTest : public QObject {
    Q_OBJECT

    static QPushButton* PollButton(TMainForm& f) { return f.findChild<QPushButton*>("CmdPoll"); }
    static QString Status(TMainForm& f) { return f.findChild<QLineEdit*>("TxtStatus")->text(); }

    // A master on TCP whose poll timer only ticks when the test says so.
    static std::unique_ptr<TMainForm> TcpMaster(quint16 port) {
        auto form = std::make_unique<TMainForm>();
        // 3,600,000 ms is one hour, far longer than any test, so only explicit Timer1Timer calls
        // produce polls; the period is set before ApplyPollPeriod and Configure.
        form->App().PollPeriodMs = 3'600'000;
        form->ApplyPollPeriod();
        Configure(*form, true, ProtocolTcp, port);
        return form;
    }

private slots:
    void StartPollingSendsOnTheNextTickAndReadWaits() {
        CaptureServer slave;
        auto form = TcpMaster(slave.Port());
        QTest::mouseClick(PollButton(*form), Qt::LeftButton);
        QCOMPARE(PollButton(*form)->text(), QString("Stop Polling"));
        QVERIFY(form->App().PollingActive);
        // Gives a premature send 100 ms to arrive, so the empty check below means something.
        QTest::qWait(100);
        QVERIFY(slave.sockets.empty()); // nothing goes out before the tick

        form->Timer1Timer();
        QCOMPARE(Status(*form), QString("Poll 1"));
        // 12 bytes is one whole TCP read request: seven header bytes plus function, two start
        // bytes and two count bytes.
        QVERIFY(WaitFor([&] { return !slave.received.empty() && slave.received[0].size() >= 12; }));
        // Transaction 0000, protocol 0000, length 6, unit 1, function 3 (read holding registers),
        // start 0, count 0x64 = 100.
        QCOMPARE(slave.received[0].toHex(' '), QByteArray("00 00 00 00 00 06 01 03 00 00 00 64"));

        form->CmdMasterReadClick(); // "Read" while polling sends nothing
        QTest::qWait(100);
        // Still exactly 12 bytes on the only connection shows Read added no frame while polling
        // was on.
        QCOMPARE(slave.received[0].size(), 12);

        QTest::mouseClick(PollButton(*form), Qt::LeftButton);
        QCOMPARE(PollButton(*form)->text(), QString("Start Polling"));
        QVERIFY(!form->App().PollingActive);
        QVERIFY(!form->App().TcpActive);
        QVERIFY(
            WaitFor([&] { return slave.sockets[0]->state() != QAbstractSocket::ConnectedState; }));
    }

    void ReadSendsOnceWithItsOwnPrefix() {
        CaptureServer slave;
        auto form = TcpMaster(slave.Port());
        form->CmdMasterReadClick();
        QCOMPARE(Status(*form), QString("Read -"));
        QCOMPARE(form->App().PollCount, 0);
        QVERIFY(WaitFor([&] { return !slave.received.empty() && slave.received[0].size() >= 12; }));
        // The answer is reported with the last poll count, and its values stored.
        QByteArray response = QByteArray::fromHex("0000000000cb0103c8");
        for (int r = 1; r <= 100; ++r) {
            response.append(static_cast<char>(0));
            response.append(static_cast<char>(r));
        }
        slave.sockets[0]->write(response);
        QVERIFY(WaitFor([&] { return Status(*form) == "Poll 0 Data OK"; }));
        // The last of the 100 registers must hold 100, so the whole reply was stored.
        QCOMPARE(form->Store().GetReg(RegisterStore::HoldingRegTable, 1, 100), 100);
        QCOMPARE(form->Grid().index(20, 5).data().toString(), QString("100"));
    }

    void ChunksFollowTheBitRate() {
        CaptureServer slave;
        auto form = TcpMaster(slave.Port());
        // The expected starts below advance by 16 per tick and go back to 0 after 96.
        form->App().BaudRate = 1200; // 16 registers a request, even over TCP
        form->App().PollingActive = true;
        std::vector<int> starts;
        for (int poll = 0; poll < 8; ++poll) {
            form->Timer1Timer();
            QVERIFY(WaitFor([&] {
                return !slave.received.empty() && slave.received[0].size() >= 12 * (poll + 1);
            }));
            // All requests share connection 0, so poll n is bytes 12n to 12n+11; bytes 8 and 9 are
            // the big-endian start and byte 11 the low byte of the count.
            const QByteArray request = slave.received[0].mid(12 * poll, 12);
            starts.push_back((static_cast<quint8>(request[8]) << 8) |
                             static_cast<quint8>(request[9]));
            QCOMPARE(static_cast<int>(request[11]), 16);
        }
        QCOMPARE(starts, std::vector<int>({16, 32, 48, 64, 80, 96, 0, 16}));
    }

    void UnansweredRequestTimesOut() {
        CaptureServer slave;
        auto form = TcpMaster(slave.Port());
        // A 50 ms response time lets the time-out fire well inside the 3000 ms wait.
        form->App().ResponseTimeMs = 50;
        form->App().PollingActive = true;
        form->Timer1Timer();
        QVERIFY(WaitFor([&] { return Status(*form) == "Poll 1 Time Out occurred"; }, 3000));
        QVERIFY(!form->Master().AwaitingResponse);
        QVERIFY(form->App().PollingActive); // polling goes on
    }

    void RefusedConnectionStopsPolling() {
        // FreePort gives a port nothing listens on, so the connection attempt is refused.
        auto form = TcpMaster(FreePort());
        form->App().PollingActive = true;
        form->Timer1Timer();
        QVERIFY(WaitFor([&] { return Status(*form) == "Socket Error"; }));
        QVERIFY(!form->App().PollingActive);
        QCOMPARE(PollButton(*form)->text(), QString("Start Polling"));
        QVERIFY(!form->findChild<QLineEdit*>("TxtStatus")->toolTip().isEmpty());
    }

    void PendingFrameGoesOutOnceAndNeverAgain() {
        CaptureServer slave;
        auto form = TcpMaster(slave.Port());
        form->App().PollingActive = true;
        form->Timer1Timer(); // waits for the connection, then goes out
        QCOMPARE(form->findChild<QLineEdit*>("TxtPort")->text(), QString("Active"));
        QVERIFY(WaitFor([&] { return !slave.received.empty() && slave.received[0].size() >= 12; }));
        // Once the first frame has gone out, nothing is left marked as pending to resend.
        QVERIFY(!form->App().SendPending);
        // The slave drops the connection: nothing is shown, the next poll reconnects and sends
        // its own request, not the first one again.
        slave.sockets[0]->close();
        QVERIFY(WaitFor([&] { return !form->Links().Client().IsConnected(); }));
        QCOMPARE(Status(*form), QString("Poll 1"));
        form->Timer1Timer();
        QVERIFY(
            WaitFor([&] { return slave.received.size() == 2 && slave.received[1].size() >= 12; }));
        QTest::qWait(100);
        QCOMPARE(slave.received[0].size(), 12);
        // Transaction 0001 proves this is a new request, while received[0] staying at 12 bytes
        // proves the first frame was not sent again.
        QCOMPARE(slave.received[1].toHex(' '), QByteArray("00 01 00 00 00 06 01 03 00 00 00 64"));
    }

    void ExitClosesTheLinkFirst() {
        CaptureServer slave;
        auto form = TcpMaster(slave.Port());
        form->show();
        QTest::mouseClick(PollButton(*form), Qt::LeftButton);
        form->Timer1Timer();
        QVERIFY(WaitFor([&] { return form->App().TcpActive; }));
        // Exit must stop polling and close TCP before the window is hidden; the checks below look
        // at all three, and the server then sees the socket leave the connected state.
        form->Exit1Click();
        QVERIFY(!form->App().PollingActive);
        QVERIFY(!form->App().TcpActive);
        QCOMPARE(form->findChild<QLineEdit*>("TxtPort")->text(), QString("InActive"));
        QVERIFY(!form->isVisible());
        QVERIFY(
            WaitFor([&] { return slave.sockets[0]->state() != QAbstractSocket::ConnectedState; }));
    }
};

} // namespace tarrabel

QTEST_MAIN(tarrabel::PollCycleTest)
#include "PollCycleTest.moc"
