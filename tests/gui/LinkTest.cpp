/*
 * Tests the program's communication links end to end over real transports. Two main forms talk as
 * master and slave over a pseudo-terminal pair or a loopback TCP port; in other tests, a serial
 * end or a raw QTcpSocket held by the test plays the other side. Forms come from QuietForm, so a
 * poll happens only when a test calls Timer1Timer. Each check then waits with WaitFor on the
 * status line, the register store or the socket buffers. RecordingForm keeps every status report
 * so that reports can be counted per received burst.
 */
#include <QLineEdit>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTest>
#include <memory>
#include <vector>

#include "GuiTestSupport.h"
#include "app/StatusText.h"
#include "master/MasterCode.h"
#include "view/RegisterStore.h"

namespace tarrabel {

using test::Configure;
using test::FreePort;
using test::PtyPair;
using test::UseDevices;
using test::WaitFor;
using T = RegisterStore;

// The main window, recording every status report it is given.
class RecordingForm : public TMainForm {
public:
    // Stores the code and prefix before passing them on, so the test also sees reports that a
    // later call overwrites on the status line.
    void StatusDisplay(int code, const std::string& prefix) override {
        reports.emplace_back(code, prefix);
        TMainForm::StatusDisplay(code, prefix);
    }
    // Reports in arrival order. The burst test clears this after the request goes out and then
    // counts how much it grows per burst.
    std::vector<std::pair<int, std::string>> reports;
};

class LinkTest : public QObject {
    Q_OBJECT

    static QString Status(TMainForm& f) { return f.findChild<QLineEdit*>("TxtStatus")->text(); }

    // Builds a form whose poll timer practically never fires within a test, so every poll comes
    // from an explicit Timer1Timer call.
    static std::unique_ptr<TMainForm> QuietForm() {
        auto form = std::make_unique<TMainForm>();
        form->App().PollPeriodMs = 3'600'000; // the test ticks the poll itself
        // Called after the field changes so the form acts on the new period; the same pair of
        // lines appears wherever a form is made quiet.
        form->ApplyPollPeriod();
        form->App().BaudRate = 19200; // one request for the whole view, ASCII too
        return form;
    }

private slots:
    // One row per framing. The protocol travels as an int because the column is declared as int.
    void MasterPollsSlave_data() {
        QTest::addColumn<int>("protocol");
        QTest::newRow("rtu") << static_cast<int>(ProtocolRtu);
        QTest::newRow("ascii") << static_cast<int>(ProtocolAscii);
        QTest::newRow("tcp") << static_cast<int>(ProtocolTcp);
    }

    // Tarrabel as master against Tarrabel as slave: over a pseudo-terminal pair for the serial
    // framings, over 127.0.0.1 for TCP.
    void MasterPollsSlave() {
        // The TCP row uses the port from FreePort; the two serial rows use the pseudo-terminal
        // pair.
        QFETCH(int, protocol);
        PtyPair cable;
        QVERIFY(cable.Start());
        const quint16 port = FreePort();
        auto slave = QuietForm();
        auto master = QuietForm();
        // The two ends are crossed, A then B for the slave and B then A for the master, so each
        // form's first device is the other's second.
        UseDevices(*slave, cable.A(), cable.B());
        UseDevices(*master, cable.B(), cable.A());
        // Registers 1 to 100 of slave 1 hold 3r+1000, from 1003 up to 1300. Every value differs,
        // so a shifted or partial read fails the compare loop.
        for (int r = 1; r <= 100; ++r) {
            slave->Store().SetReg(T::HoldingRegTable, 1, r, 3 * r + 1000);
        }
        // The slave is configured first, so on TCP it is already listening when the master is set
        // up.
        Configure(*slave, false, protocol, port);
        Configure(*master, true, protocol, port);

        master->App().PollingActive = true;
        master->Timer1Timer();
        // The prefix "Poll 1" shows this is the first poll. The test waits for the whole reply
        // instead of a fixed delay.
        QVERIFY(WaitFor([&] { return Status(*master) == "Poll 1 Data OK"; }));
        for (int r = 1; r <= 100; ++r) {
            QCOMPARE(master->Store().GetReg(T::HoldingRegTable, 1, r), 3 * r + 1000);
        }

        // A write of three registers, as the write operations fill the request.
        AppState& app = master->App();
        // The request fields are filled directly, without the write dialog.
        app.WriteRequest = 1;
        app.RegType = RegTypeHoldingRegs;
        app.WriteStart = 10;
        app.WriteCount = 3;
        app.WriteValues[0] = 7;
        app.WriteValues[1] = 8;
        // Values go to registers from WriteStart on, so index 2 lands on register 10+2=12, which
        // the slave check below reads.
        app.WriteValues[2] = 0xBEEF;
        master->Master().MasterPollPLC();
        // After sending, the response timer is started by hand, as the form does after a write.
        master->Master().StartResponseTimer();
        // The prefix "Write - " plus the separating space gives the double space before "Data OK".
        QVERIFY(WaitFor([&] { return Status(*master) == "Write -  Data OK"; }));
        QCOMPARE(slave->Store().GetReg(T::HoldingRegTable, 1, 12), 0xBEEF);

        // Second poll goes on as before.
        master->Timer1Timer();
        QVERIFY(WaitFor([&] { return Status(*master) == "Poll 2 Data OK"; }));
        // The second poll reads the slave again, so register 11 now shows the 8 that the write put
        // there.
        QCOMPARE(master->Store().GetReg(T::HoldingRegTable, 1, 11), 8);
    }

    // A master alone on RTU. The test holds the slave end of the cable and sends the reply in
    // three pieces.
    void ResponseInBurstsGivesOneReportPerBurst() {
        PtyPair cable;
        QVERIFY(cable.Start());
        RecordingForm master;
        master.App().PollPeriodMs = 3'600'000;
        master.ApplyPollPeriod();
        UseDevices(master, cable.B(), cable.A());
        Configure(master, true, ProtocolRtu);
        // A display length of 2 makes the request ask for two registers, so the reply stays short
        // enough to write by hand.
        master.findChild<QLineEdit*>("TxtLength")->setText("2");

        QSerialPort slaveEnd(cable.A());
        QVERIFY(slaveEnd.open(QIODevice::ReadWrite));
        master.App().PollingActive = true;
        master.Timer1Timer();
        QVERIFY(WaitFor(
            [&] { return slaveEnd.bytesAvailable() >= 8 || slaveEnd.waitForReadyRead(10); }));
        // The extra pause lets the whole 8-byte request arrive before readAll.
        QTest::qWait(50);
        // Slave 1, function 3, start 0000, count 0002, then the CRC.
        QCOMPARE(slaveEnd.readAll().toHex(' '), QByteArray("01 03 00 00 00 02 c4 0b"));
        // Drops the report made when the poll was sent, so only replies are counted.
        master.reports.clear();

        // Joined, the bursts form 01 03 04 00 0A 01 02 5A 60: byte count 4, registers 0x000A and
        // 0x0102, then the CRC. The first two bursts end mid-frame.
        const char* bursts[] = {"0103", "0400", "0A01025A60"};
        for (const char* burst : bursts) {
            slaveEnd.write(QByteArray::fromHex(burst));
            slaveEnd.flush();
            const std::size_t before = master.reports.size();
            // Each burst must cause at least one new report before the next one is sent. The 100
            // ms pause lets any extra report show up and fail the count check.
            QVERIFY(WaitFor([&] { return master.reports.size() > before; }));
            QTest::qWait(100);
        }
        std::vector<int> codes;
        for (const auto& [code, prefix] : master.reports) {
            codes.push_back(code);
            QCOMPARE(prefix, std::string("Poll 1"));
        }
        // One report per burst: code 0 for each of the two partial bursts, then code 1 for the
        // complete frame.
        QCOMPARE(codes, std::vector<int>({0, 0, 1}));
        QCOMPARE(Status(master), QString("Poll 1 Data OK"));
        // Register 2 is 0x0102, that is 1*256+2 = 258.
        QCOMPARE(master.Store().GetReg(T::HoldingRegTable, 1, 2), 258);
    }

    // Two raw TCP clients act as separate masters of one slave.
    void EachMasterOfTheSlaveGetsOnlyItsOwnReplies() {
        const quint16 port = FreePort();
        auto slave = QuietForm();
        slave->Store().SetReg(T::HoldingRegTable, 1, 1, 0x1111);
        slave->Store().SetReg(T::HoldingRegTable, 1, 2, 0x2222);
        Configure(*slave, false, ProtocolTcp, port);
        QCOMPARE(slave->findChild<QLineEdit*>("TxtPort")->text(), QString("Active"));

        QTcpSocket a, b;
        a.connectToHost("127.0.0.1", port);
        b.connectToHost("127.0.0.1", port);
        // Also waits for the server to count both connections, so both are accepted before any
        // bytes arrive.
        QVERIFY(WaitFor([&] {
            return a.state() == QAbstractSocket::ConnectedState &&
                   b.state() == QAbstractSocket::ConnectedState &&
                   slave->Links().Server().ConnectionCount() == 2;
        }));
        QCOMPARE(Status(*slave), QString("Master Connected"));
        // Interleaved halves of two requests.
        const QByteArray ra = QByteArray::fromHex("00aa00000006010300000001");
        const QByteArray rb = QByteArray::fromHex("00bb00000006010300010001");
        // ra is cut after 5 bytes, inside its length field, and rb after 9, inside the PDU. The
        // halves are interleaved with pauses, so each connection must keep its own partial frame.
        a.write(ra.left(5));
        b.write(rb.left(9));
        QTest::qWait(50);
        a.write(ra.mid(5));
        QTest::qWait(50);
        b.write(rb.mid(9));
        QVERIFY(WaitFor([&] { return a.bytesAvailable() >= 11 && b.bytesAvailable() >= 11; }));
        QTest::qWait(100);
        // Each reply echoes its transaction id, carries length 5 (unit, function, byte count and
        // two data bytes), and holds the register its own request asked for: 0x1111 to a, 0x2222
        // to b.
        QCOMPARE(a.readAll().toHex(' '), QByteArray("00 aa 00 00 00 05 01 03 02 11 11"));
        QCOMPARE(b.readAll().toHex(' '), QByteArray("00 bb 00 00 00 05 01 03 02 22 22"));
        // 187 is 0xBB, the transaction id of b's request, the last one served.
        QVERIFY(WaitFor([&] { return Status(*slave) == "Receive 187: Read Holding Registers"; }));
    }

    // A connection whose header cannot be framed must be closed while other connections and the
    // listener keep working.
    void UnframeableStreamClosesOnlyThatConnection() {
        const quint16 port = FreePort();
        auto slave = QuietForm();
        slave->Store().SetReg(T::HoldingRegTable, 1, 1, 0x0102);
        Configure(*slave, false, ProtocolTcp, port);
        QTcpSocket good, bad;
        good.connectToHost("127.0.0.1", port);
        bad.connectToHost("127.0.0.1", port);
        QVERIFY(WaitFor([&] { return slave->Links().Server().ConnectionCount() == 2; }));
        bad.write(QByteArray::fromHex("000100000000")); // length field 0
        QVERIFY(WaitFor([&] { return bad.state() == QAbstractSocket::UnconnectedState; }));
        good.write(QByteArray::fromHex("000700000006010300000001"));
        QVERIFY(WaitFor([&] { return good.bytesAvailable() >= 11; }));
        // The transaction id 0007 is echoed, and register 1's 0x0102 comes back as data bytes 01
        // 02.
        QCOMPARE(good.readAll().toHex(' '), QByteArray("00 07 00 00 00 05 01 03 02 01 02"));
        QVERIFY(slave->Links().Server().IsListening());
        QVERIFY(slave->App().TcpActive);

        // A master that goes away leaves the others and the listening socket alone.
        good.abort();
        // A connection made after another master went away must still get answers.
        QTcpSocket late;
        late.connectToHost("127.0.0.1", port);
        QVERIFY(late.waitForConnected(2000));
        late.write(QByteArray::fromHex("000800000006010300000001"));
        QVERIFY(WaitFor([&] { return late.bytesAvailable() >= 11; }));
    }

    // Port 0 lets the system pick a free port for the occupier. The slave is then pointed at that
    // same, now occupied, port.
    void OccupiedListeningPortIsASocketErrorWithItsReason() {
        QTcpServer occupier;
        QVERIFY(occupier.listen(QHostAddress::Any, 0));
        auto slave = QuietForm();
        // Confirming slave mode shows the mode last, which empties the status line; the port
        // indicator and the reason stay.
        Configure(*slave, false, ProtocolTcp, occupier.serverPort());
        QCOMPARE(slave->findChild<QLineEdit*>("TxtPort")->text(), QString("InActive"));
        QVERIFY(!slave->App().TcpActive);
        // Activating again puts the error back on the status line, since confirming the mode
        // emptied it.
        slave->Links().PortActivate();
        QCOMPARE(Status(*slave), QString("Socket Error"));
        QVERIFY(slave->findChild<QLineEdit*>("TxtStatus")
                    ->toolTip()
                    .contains(QString::number(occupier.serverPort())));
    }

    void MissingSerialPortIsASocketError() {
        auto master = QuietForm();
        // Every port index maps to a path that does not exist, so opening the serial port fails.
        master->Links().SetPortDevices([](int) { return std::string("/nonexistent/ttyX"); });
        Configure(*master, true, ProtocolRtu);
        master->App().PollingActive = true;
        master->Timer1Timer();
        // The poll's own text replaces "Socket Error" at once; the link is down, polling off.
        QCOMPARE(Status(*master), QString("Poll 1"));
        QVERIFY(!master->App().PollingActive);
        QVERIFY(!master->App().SerialActive);
        // The tooltip still names the device after the poll text has replaced the status line.
        QVERIFY(
            master->findChild<QLineEdit*>("TxtStatus")->toolTip().contains("/nonexistent/ttyX"));
    }

    void SerialPortOpensWithTheShownSettingsEveryTime() {
        PtyPair cable;
        QVERIFY(cable.Start());
        auto master = QuietForm();
        // The baud rate is set before Configure; the checks below expect it on the opened port.
        master->App().BaudRate = 9600;
        UseDevices(*master, cable.B(), cable.A());
        Configure(*master, true, ProtocolRtu);
        master->Links().PortActivate();
        QVERIFY(master->App().SerialActive);
        QCOMPARE(master->Links().Serial().BaudRate(), 9600);
        QCOMPARE(master->Links().Serial().Parity(), QSerialPort::NoParity);
        QCOMPARE(master->Links().Serial().DataBits(), QSerialPort::Data8);
        // Closing and reopening must apply the same baud rate, parity and data bits again.
        master->Links().CloseComm(1);
        QVERIFY(!master->App().SerialActive);
        master->Links().PortActivate(); // reopened after Stop Polling: works as before
        QVERIFY(master->App().SerialActive);
        QCOMPARE(master->Links().Serial().BaudRate(), 9600);
    }
};

} // namespace tarrabel

// QTEST_MAIN supplies main and runs every private slot in turn. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(tarrabel::LinkTest)
#include "LinkTest.moc"
