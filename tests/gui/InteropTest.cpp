/*
 * Runs the application window against outside Modbus programs: mbpoll, a libmodbus peer and a
 * pymodbus peer. Links are TCP on a free local port or RTU and ASCII through a socat pty pair. As
 * a slave, the window holds a fixed pattern that the peers read and overwrite. As a master, it
 * polls a peer slave, and the test checks that the pattern reached its store. Peers run as child
 * processes while WaitFor keeps the event loop turning so the window can serve or poll them. Each
 * test builds its own forms, cables and peers.
 */
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <map>
#include <memory>

#include "GuiTestSupport.h"
#include "view/RegisterStore.h"

namespace tarrabel {

using test::Configure;
using test::FreePort;
using test::PtyPair;
using test::UseDevices;
using test::WaitFor;
using T = RegisterStore;

// The pattern the peers expect of a slave, by 0-based address i: holding register i = 1000 + 3i,
// input register i = 500 + i, coil i on when i % 3 == 0, input status i on when i % 2 == 0.
void FillPattern(RegisterStore& store) {
    // Registers take 1-based addresses and bits 0-based indexes, so both name 0-based address i;
    // for example, holding register 10 is 1000+27 = 1027.
    for (int i = 0; i < 200; ++i) {
        store.SetReg(T::HoldingRegTable, 1, i + 1, 1000 + 3 * i);
        store.SetReg(T::InputRegTable, 1, i + 1, 500 + i);
        store.SetBit(T::CoilTable, 1, i, i % 3 == 0);
        store.SetBit(T::StatusTable, 1, i, i % 2 == 0);
    }
}

// A peer program, run while the event loop keeps the window serving.
class Peer {
public:
    Peer(const QString& program, const QStringList& args) {
        // Merged channels, so error text also ends up in Output.
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(program, args);
    }
    ~Peer() {
        // A peer still running when the test ends is killed so it does not hold the port or the
        // pty.
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }
    bool WaitForOutput(const QString& text, int ms = 10000) {
        return WaitFor(
            [&] {
                // readAll drains the channel, so output is kept across calls and each wait sees
                // everything printed so far.
                output_ += process_.readAll();
                return output_.contains(text.toUtf8());
            },
            ms);
    }
    // Waits for the end; true when it exited with 0.
    bool Finish(int ms = 30000) {
        const bool done = WaitFor(
            [&] {
                output_ += process_.readAll();
                return process_.state() == QProcess::NotRunning;
            },
            ms);
        // One more read after the exit picks up output that arrived with the end.
        output_ += process_.readAll();
        return done && process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }
    QString Output() const { return QString::fromUtf8(output_); }

private:
    QProcess process_;
    QByteArray output_;
};

// mbpoll's values by reference: "[12]: 	1033".
std::map<int, int> MbpollValues(const QString& output) {
    std::map<int, int> values;
    // "[12]: \t1033" gives 12 -> 1033; negative values are allowed, and a repeated reference keeps
    // the last value.
    static const QRegularExpression line(R"(\[(\d+)\]:\s+(-?\d+))");
    for (auto it = line.globalMatch(output); it.hasNext();) {
        const auto m = it.next();
        values[m.captured(1).toInt()] = m.captured(2).toInt();
    }
    return values;
}

class InteropTest : public QObject {
    Q_OBJECT

    static std::unique_ptr<TMainForm> Form() {
        auto form = std::make_unique<TMainForm>();
        // One-hour poll period as in the grid tests; 19200 baud matches the "-b 19200" given to
        // mbpoll on RTU.
        form->App().PollPeriodMs = 3'600'000;
        form->ApplyPollPeriod();
        form->App().BaudRate = 19200;
        return form;
    }
    static QString Status(TMainForm& f) { return f.findChild<QLineEdit*>("TxtStatus")->text(); }

    // A slave window on TCP or on one end of a pty pair; `link` gets mbpoll's link options.
    struct SlaveSetup {
        std::unique_ptr<TMainForm> form;
        std::unique_ptr<PtyPair> cable;
        QStringList link; // mbpoll options naming the link
        QString target;   // mbpoll's device or host
        quint16 port = 0;
    };
    // On RTU the window takes end A and mbpoll gets end B. A cable that does not start ends the
    // whole run, since there is no test slot to fail.
    static SlaveSetup Slave(bool tcp) {
        SlaveSetup s;
        s.form = Form();
        FillPattern(s.form->Store());
        if (tcp) {
            s.port = FreePort();
            Configure(*s.form, false, ProtocolTcp, s.port);
            s.link = {"-m", "tcp", "-p", QString::number(s.port)};
            s.target = "127.0.0.1";
        } else {
            s.cable = std::make_unique<PtyPair>();
            if (!s.cable->Start()) {
                qFatal("socat did not start");
            }
            UseDevices(*s.form, s.cable->A(), s.cable->B());
            Configure(*s.form, false, ProtocolRtu);
            s.link = {"-m", "rtu", "-b", "19200", "-P", "none"};
            s.target = s.cable->B();
        }
        return s;
    }

    static void TcpOrRtu() {
        QTest::addColumn<bool>("tcp");
        QTest::newRow("tcp") << true;
        QTest::newRow("rtu") << false;
    }

    static QString Mbpoll(const SlaveSetup& s, QStringList options,
                          const QStringList& values = {}) {
        QStringList args = s.link;
        // Slave address 1 and a single poll (-1).
        args << "-a"
             << "1"
             << "-1"
             << "-o"
             << "5"; // a patient time-out on a busy machine
        args << options << s.target << values;
        Peer mbpoll("mbpoll", args);
        // A failed run gives an empty string, so MbpollValues yields an empty map and the size
        // checks fail.
        if (!mbpoll.Finish()) {
            qWarning("mbpoll failed: %s", qPrintable(mbpoll.Output()));
            return {};
        }
        return mbpoll.Output();
    }

private slots:
    void MbpollReadsAndWritesTheSlave_data() { TcpOrRtu(); }
    void MbpollReadsAndWritesTheSlave() {
        QFETCH(bool, tcp);
        SlaveSetup s = Slave(tcp);
        RegisterStore& store = s.form->Store();

        // References are 1-based: inputs[5] is 500+4 = 504, coil reference n is bit n-1, and
        // status references 2 and 3 are bits 1 and 2, off and on.
        auto holding = MbpollValues(Mbpoll(s, {"-t", "4", "-r", "1", "-c", "10"}));
        QCOMPARE(holding.size(), std::size_t{10});
        QCOMPARE(holding[1], 1000);
        QCOMPARE(holding[10], 1027);
        auto inputs = MbpollValues(Mbpoll(s, {"-t", "3", "-r", "5", "-c", "3"}));
        QCOMPARE(inputs[5], 504);
        QCOMPARE(inputs[7], 506);
        auto coils = MbpollValues(Mbpoll(s, {"-t", "0", "-r", "1", "-c", "7"}));
        QCOMPARE(coils.size(), std::size_t{7});
        for (int n = 1; n <= 7; ++n) {
            QCOMPARE(coils[n], (n - 1) % 3 == 0 ? 1 : 0);
        }
        auto status = MbpollValues(Mbpoll(s, {"-t", "1", "-r", "2", "-c", "4"}));
        QCOMPARE(status[2], 0);
        QCOMPARE(status[3], 1);

        // Each write is checked in the store at the same 1-based register or 0-based bit: 48879 is
        // 0xBEEF, values 7 to 9 land at 161 to 163, and coil reference 192 is bit 191.
        QVERIFY(!Mbpoll(s, {"-t", "4", "-r", "151"}, {"48879"}).isEmpty()); // function 6
        QCOMPARE(store.GetReg(T::HoldingRegTable, 1, 151), 48879);
        QVERIFY(!Mbpoll(s, {"-t", "4", "-r", "161"}, {"7", "8", "9"}).isEmpty()); // function 16
        QCOMPARE(store.GetReg(T::HoldingRegTable, 1, 163), 9);
        QVERIFY(!Mbpoll(s, {"-t", "0", "-r", "192"}, {"1"}).isEmpty()); // function 5
        QCOMPARE(store.GetBit(T::CoilTable, 1, 191), 1);
        QVERIFY(!Mbpoll(s, {"-t", "0", "-r", "171"}, {"0", "1", "1", "0"}).isEmpty()); // 15
        QCOMPARE(store.GetBit(T::CoilTable, 1, 170), 0);
        QCOMPARE(store.GetBit(T::CoilTable, 1, 171), 1);
        QCOMPARE(store.GetBit(T::CoilTable, 1, 172), 1);
        QCOMPARE(store.GetBit(T::CoilTable, 1, 173), 0);
    }

    void LibmodbusMasterChecksEveryReply_data() { TcpOrRtu(); }
    void LibmodbusMasterChecksEveryReply() {
        QFETCH(bool, tcp);
        SlaveSetup s = Slave(tcp);
        // The libmodbus peer acts as master, checks every reply against the pattern and reports
        // success in its output.
        Peer peer(MODBUS_PEER, tcp ? QStringList{"master-tcp", "127.0.0.1", QString::number(s.port)}
                                   : QStringList{"master-rtu", s.target});
        QVERIFY2(peer.Finish(), qPrintable(peer.Output()));
        QVERIFY(peer.Output().contains("all replies checked"));
    }

    // Both masters run on the same slave at once; each must exit with 0.
    void TwoMastersAtOnceEachGetTheirOwnReplies() {
        SlaveSetup s = Slave(true);
        const QStringList args{"master-tcp", "127.0.0.1", QString::number(s.port)};
        Peer first(MODBUS_PEER, args);
        Peer second(MODBUS_PEER, args);
        QVERIFY2(first.Finish(), qPrintable(first.Output()));
        QVERIFY2(second.Finish(), qPrintable(second.Output()));
    }

    void MasterPollsLibmodbusSlave_data() { TcpOrRtu(); }
    // The peer is the slave here; the window's port numbers name the cable's ends, and the window
    // connects only after the peer says it is listening.
    void MasterPollsLibmodbusSlave() {
        QFETCH(bool, tcp);
        auto master = Form();
        PtyPair cable;
        const quint16 port = FreePort();
        std::unique_ptr<Peer> peer;
        if (tcp) {
            peer = std::make_unique<Peer>(MODBUS_PEER,
                                          QStringList{"slave-tcp", QString::number(port)});
        } else {
            QVERIFY(cable.Start());
            UseDevices(*master, cable.A(), cable.B());
            peer = std::make_unique<Peer>(MODBUS_PEER, QStringList{"slave-rtu", cable.B()});
        }
        QVERIFY(peer->WaitForOutput("listening"));
        Configure(*master, true, tcp ? ProtocolTcp : ProtocolRtu, port);
        master->App().PollingActive = true;
        // One poll right away; the status names the poll count, so the second poll waits for "Poll
        // 2".
        master->Timer1Timer();
        QVERIFY2(WaitFor([&] { return Status(*master) == "Poll 1 Data OK"; }),
                 qPrintable(Status(*master)));
        for (int r = 1; r <= 100; ++r) {
            QCOMPARE(master->Store().GetReg(T::HoldingRegTable, 1, r), 1000 + 3 * (r - 1));
        }
        // Coils as well.
        master->findChild<QComboBox*>("ComboRegType")->setCurrentIndex(RegTypeCoils);
        master->findChild<QLineEdit*>("TxtLength")->setText("37");
        master->Timer1Timer();
        QVERIFY2(WaitFor([&] { return Status(*master) == "Poll 2 Data OK"; }),
                 qPrintable(Status(*master)));
        for (int p = 0; p < 37; ++p) {
            QCOMPARE(master->Store().GetBit(T::CoilTable, 1, p), p % 3 == 0 ? 1 : 0);
        }
    }

    // The pymodbus master writes 0xBEEF to holding register 151 over ASCII; its exit code decides
    // the outcome.
    void PymodbusAsciiMasterAgainstSlave() {
        PtyPair cable;
        QVERIFY(cable.Start());
        auto slave = Form();
        FillPattern(slave->Store());
        UseDevices(*slave, cable.A(), cable.B());
        Configure(*slave, false, ProtocolAscii);
        Peer peer("/usr/bin/python3", {PYMODBUS_PEER, "master", cable.B()});
        QVERIFY2(peer.Finish(), qPrintable(peer.Output()));
        QCOMPARE(slave->Store().GetReg(T::HoldingRegTable, 1, 151), 0xBEEF);
    }

    void MasterPollsPymodbusAsciiSlave() {
        PtyPair cable;
        QVERIFY(cable.Start());
        auto master = Form();
        UseDevices(*master, cable.A(), cable.B());
        Peer peer("/usr/bin/python3", {PYMODBUS_PEER, "slave", cable.B()});
        QVERIFY2(peer.WaitForOutput("listening"), qPrintable(peer.Output()));
        Configure(*master, true, ProtocolAscii);
        master->App().PollingActive = true;
        // The server opens the port a moment after saying so: poll until it answers.
        QVERIFY2(WaitFor(
                     [&] {
                         // A new poll is sent only while the last one has not succeeded, with 300
                         // ms between tries, for up to 15 seconds.
                         if (!Status(*master).endsWith("Data OK")) {
                             master->Timer1Timer();
                             QTest::qWait(300);
                         }
                         return Status(*master).endsWith("Data OK");
                     },
                     15000),
                 qPrintable(Status(*master) + " " + peer.Output()));
        for (int r = 1; r <= 100; ++r) {
            QCOMPARE(master->Store().GetReg(T::HoldingRegTable, 1, r), 1000 + 3 * (r - 1));
        }
    }
};

} // namespace tarrabel

// Creates the application and runs each private slot, with every data row, as a test.
QTEST_MAIN(tarrabel::InteropTest)
#include "InteropTest.moc"
