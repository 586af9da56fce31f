/*
 * Runs the main window through broken links and damaged files. A serial cable is pulled and
 * restored. A TCP slave sends half an answer or resets the connection. Files altered at random are
 * loaded. Form builds a window that discards its messages and polls 10 registers. A period of
 * 3,600,000 ms, one hour, keeps the timer quiet, so those tests send each poll by calling
 * Timer1Timer. The file case checks only loads that fail: they must leave the settings and a
 * register as they were.
 */
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <random>

#include "GuiTestSupport.h"
#include "view/RegisterStore.h"

namespace tarrabel {

using test::CaptureServer;
using test::Configure;
using test::PtyPair;
using test::UseDevices;
using test::WaitFor;
using T = RegisterStore;

// Links that fail under the program's feet, and damaged files.
class FaultTest : public QObject {
    Q_OBJECT

    static QString Status(TMainForm& f) { return f.findChild<QLineEdit*>("TxtStatus")->text(); }
    // ApplyPollPeriod is called after the value is set, so the new period reaches the timer.
    static std::unique_ptr<TMainForm> Form(int pollMs) {
        auto form = std::make_unique<TMainForm>();
        form->App().PollPeriodMs = pollMs;
        form->ApplyPollPeriod();
        form->SetMessageSink([](const QString&) {});
        form->findChild<QLineEdit*>("TxtLength")->setText("10");
        return form;
    }

private slots:
    void SerialPeerGoesAwayAndComesBack() {
        PtyPair cable;
        QVERIFY(cable.Start());
        // The slave never polls on its own, and the master polls every 100 ms over the
        // cross-connected ends A and B.
        auto slave = Form(3'600'000);
        auto master = Form(100);
        UseDevices(*slave, cable.A(), cable.B());
        UseDevices(*master, cable.B(), cable.A());
        Configure(*slave, false, ProtocolRtu);
        Configure(*master, true, ProtocolRtu);
        QTest::mouseClick(master->findChild<QPushButton*>("CmdPoll"), Qt::LeftButton);
        QVERIFY(WaitFor([&] { return Status(*master).endsWith("Data OK"); }));

        cable.Stop(); // the cable is pulled in the middle of polling
        // Losing the cable stops polling, closes the serial link and sets the button back to
        // "Start Polling".
        QVERIFY(WaitFor([&] { return !master->App().PollingActive; }, 5000));
        QCOMPARE(Status(*master), QString("Socket Error"));
        QVERIFY(!master->App().SerialActive);
        QCOMPARE(master->findChild<QPushButton*>("CmdPoll")->text(), QString("Start Polling"));

        QVERIFY(cable.Restart());
        // The slave's link is configured again on the new pair, and the master starts polling
        // again by the same button.
        Configure(*slave, false, ProtocolRtu); // the slave's link is brought up again
        QTest::mouseClick(master->findChild<QPushButton*>("CmdPoll"), Qt::LeftButton);
        QVERIFY2(WaitFor([&] { return Status(*master).endsWith("Data OK"); }, 5000),
                 qPrintable("master: " + Status(*master) + ", slave: " + Status(*slave)));
    }

    void HalfAnAnswerThenSilenceTimesOutAndTheNextPollWorks() {
        CaptureServer slave;
        auto master = Form(3'600'000);
        // A 100 ms response time lets the half answer time out quickly.
        master->App().ResponseTimeMs = 100;
        Configure(*master, true, ProtocolTcp, slave.Port());
        master->App().PollingActive = true;
        master->Timer1Timer();
        QVERIFY(WaitFor([&] { return !slave.received.empty() && slave.received[0].size() >= 12; }));
        // The header's length field says 0x17 = 23 bytes follow (unit 1, function 3, byte count 20
        // and twenty data bytes), but only 5 of them are sent.
        slave.sockets[0]->write(QByteArray::fromHex("0000000000170103140000")); // then nothing
        QVERIFY(WaitFor([&] { return Status(*master) == "Poll 1 Time Out occurred"; }));
        master->Timer1Timer();
        // Both requests arrive on the first connection, so it holds two 12-byte requests, 24
        // bytes.
        QVERIFY(WaitFor([&] { return slave.received[0].size() >= 24; }));
        // A complete answer with transaction number 1, byte count 20 and twenty 0x01 bytes. That
        // makes ten registers of 0x0101, the tenth of which is checked.
        QByteArray answer = QByteArray::fromHex("0001000000170103");
        answer.append(char(20));
        answer.append(QByteArray(20, '\x01'));
        slave.sockets[0]->write(answer);
        QVERIFY(WaitFor([&] { return Status(*master) == "Poll 2 Data OK"; }));
        QCOMPARE(master->Store().GetReg(T::HoldingRegTable, 1, 10), 0x0101);
    }

    void SlaveClosingTheConnectionIsNoErrorAndThePollReconnects() {
        CaptureServer slave;
        auto master = Form(3'600'000);
        Configure(*master, true, ProtocolTcp, slave.Port());
        master->App().PollingActive = true;
        master->Timer1Timer();
        QVERIFY(WaitFor([&] { return !slave.received.empty() && slave.received[0].size() >= 12; }));
        // abort() resets the connection. 200 ms later polling is still active, and the next poll
        // opens a second connection.
        slave.sockets[0]->abort(); // reset, not a polite close
        QTest::qWait(200);
        QVERIFY(master->App().PollingActive);
        master->Timer1Timer();
        QVERIFY(
            WaitFor([&] { return slave.received.size() == 2 && slave.received[1].size() >= 12; }));
    }

    void DamagedFilesNeverCrashAndFailingOnesChangeNothing() {
        QTemporaryDir dir;
        const QString good = dir.filePath("good.cfg");
        {
            auto form = Form(3'600'000);
            for (int n = 1; n <= 500; ++n) {
                form->Store().SetReg(T::HoldingRegTable, 2, n, n);
            }
            form->App().IpAddress = "10.0.0.7";
            QVERIFY(form->SaveConfigTo(good));
        }
        QFile file(good);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray original = file.readAll();
        // A fixed seed makes the 40 damaged files the same on every run, eight of each kind of
        // damage.
        std::mt19937 rng(2026);
        auto form = Form(3'600'000);
        int failed = 0;
        for (int round = 0; round < 40; ++round) {
            QByteArray damaged = original;
            switch (round % 5) {
            // Truncation at a random length, which may be zero.
            case 0: damaged.truncate(static_cast<qsizetype>(rng() % original.size())); break;
            case 1: // a field that is no number
                damaged.replace(static_cast<qsizetype>(rng() % 2000), 3, "x?z");
                break;
            case 2: { // huge numbers
                const qsizetype at =
                    damaged.indexOf("\r\n", static_cast<qsizetype>(rng() % damaged.size()));
                // When no line end follows the random position, indexOf gives -1 and the insertion
                // goes to the front.
                damaged.insert(at < 0 ? 0 : at, "99999999999999999999");
                break;
            }
            case 3: // binary bytes
                for (int i = 0; i < 20; ++i) {
                    damaged[static_cast<qsizetype>(rng() % damaged.size())] =
                        static_cast<char>(rng());
                }
                break;
            case 4: { // a very long line
                const qsizetype at = damaged.indexOf("\r\n", static_cast<qsizetype>(rng() % 4000));
                damaged.insert(at < 0 ? 0 : at, QByteArray(200000, '7'));
                break;
            }
            }
            const QString path = dir.filePath(QString("damaged%1.cfg").arg(round));
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(damaged);
            out.close();

            // A fresh copy is taken each round, because a load that succeeds changes the state.
            const AppState before = form->App();
            const std::int32_t cell = form->Store().GetReg(T::HoldingRegTable, 2, 300);
            if (!form->LoadConfigFrom(path)) {
                ++failed;
                const AppState& after = form->App();
                QCOMPARE(after.MasterMode, before.MasterMode);
                QCOMPARE(after.Protocol, before.Protocol);
                QCOMPARE(after.ComPort, before.ComPort);
                QCOMPARE(after.SlaveAddresses, before.SlaveAddresses);
                QCOMPARE(after.PageStart, before.PageStart);
                QCOMPARE(form->Store().GetReg(T::HoldingRegTable, 2, 300), cell);
            }
        }
        QVERIFY(failed > 0); // the damage was real: some files were refused
    }
};

} // namespace tarrabel

QTEST_MAIN(tarrabel::FaultTest)
#include "FaultTest.moc"
