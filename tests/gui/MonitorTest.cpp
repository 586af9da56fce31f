/*
 * Drives the communication log, the Modbus monitor and the help inside a full main form. The
 * Window fixture builds a quiet form, swallows messages, collects warnings and pins the log clock,
 * so timestamps can be rebuilt exactly. SerialMaster adds a pseudo-terminal whose slave end the
 * test answers from. The tests check which lines each window gets for sent and received bytes, in
 * hex and ASCII, across pausing, closing and reopening, failed or pending links, and F1 help.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPort>
#include <QTest>
#include <QTextBrowser>
#include <memory>

#include "GuiTestSupport.h"
#include "config/ConfigForm.h"
#include "help/HelpSystem.h"
#include "monitors/CommsForm.h"
#include "monitors/CommsModbus.h"
#include "monitors/TrafficList.h"
#include "toolkit/CoreCode.h"

namespace tarrabel {

using test::CaptureServer;
using test::Configure;
using test::PtyPair;
using test::UseDevices;
using test::WaitFor;

// The traffic windows and the help, in the real program.
class MonitorTest : public QObject {
    Q_OBJECT

    struct Window {
        std::unique_ptr<TMainForm> form = std::make_unique<TMainForm>();
        QStringList warnings;
        // The log's clock returns this time, so Stamp reproduces each line's prefix.
        QDateTime fixed = QDateTime(QDate(2026, 12, 15), QTime(10, 20, 30));
        Window() {
            form->App().PollPeriodMs = 3'600'000;
            form->ApplyPollPeriod();
            form->SetMessageSink([](const QString&) {});
            // The sinks capture this, so a Window must stay where it was built and must not be
            // copied or moved.
            form->SetWarningSink([this](const QString& w) { warnings << w; });
            form->CommsForm().SetNow([this] { return fixed; });
            // A display length of 2 keeps the read request to a single 8-byte frame.
            form->findChild<QLineEdit*>("TxtLength")->setText("2");
        }
        QString Stamp() const {
            // Default locale, short date and long time, so the expected stamp matches on any
            // locale.
            const QLocale locale;
            return locale.toString(fixed.date(), QLocale::ShortFormat) + " " +
                   locale.toString(fixed.time(), QLocale::LongFormat);
        }
        QStringList Log() { return form->CommsForm().List().Lines(); }
        QStringList Tx() { return form->FrmCommsModbus().Transmit().Lines(); }
        QStringList Rx() { return form->FrmCommsModbus().Receive().Lines(); }
        // Opens both the log and the Modbus monitor.
        void ShowBoth() {
            form->Monitor1Click();
            form->MnuModbusClick();
        }
        template <typename W> W* InLog(const char* name) {
            return form->CommsForm().findChild<W*>(name);
        }
        template <typename W> W* InMonitor(const char* name) {
            return form->FrmCommsModbus().findChild<W*>(name);
        }
    };

    // A master on RTU whose slave end of the cable the test holds.
    struct SerialMaster : Window {
        PtyPair cable;
        std::unique_ptr<QSerialPort> slaveEnd;
        // Returns false if the pair or the slave end fails to open. The form is pointed at the
        // cable and configured before the test opens its end.
        bool Start() {
            if (!cable.Start()) {
                return false;
            }
            UseDevices(*form, cable.B(), cable.A());
            Configure(*form, true, ProtocolRtu);
            slaveEnd = std::make_unique<QSerialPort>(cable.A());
            return slaveEnd->open(QIODevice::ReadWrite);
        }
        void Answer(const QByteArray& bytes) {
            // flush pushes the bytes out at once, so separate Answer calls arrive as separate
            // bursts.
            slaveEnd->write(bytes);
            slaveEnd->flush();
        }
    };

private slots:
    void SentAndReceivedLinesInBothModes() {
        SerialMaster w;
        QVERIFY(w.Start());
        w.ShowBoth();
        w.form->CmdMasterReadClick();
        // Sent bytes are listed as uppercase hex, one bracket per byte.
        const QString request = "[01][03][00][00][00][02][C4][0B]";
        QVERIFY(WaitFor([&] { return w.Tx().size() == 1; }));
        QCOMPARE(w.Tx(), QStringList({request}));
        QCOMPARE(w.Log(), QStringList({w.Stamp() + ": Sent " + request}));
        // A response in two bursts: two lines in each list.
        w.Answer(QByteArray::fromHex("010304"));
        QVERIFY(WaitFor([&] { return w.Rx().size() == 1; }));
        // The pause keeps the two bursts apart, so each gives its own line.
        QTest::qWait(50);
        w.Answer(QByteArray::fromHex("000a01025a60"));
        QVERIFY(WaitFor([&] { return w.Rx().size() == 2; }));
        QCOMPARE(w.Rx(), QStringList({"[01][03][04]", "[00][0A][01][02][5A][60]"}));
        QCOMPARE(w.Log().mid(1), QStringList({w.Stamp() + ": Received [01][03][04]",
                                              w.Stamp() + ": Received [00][0A][01][02][5A][60]"}));

        w.InLog<QRadioButton>("ASCIIRadio")->setChecked(true);
        w.InMonitor<QRadioButton>("ASCIIRadio")->setChecked(true);
        // In ASCII mode, printable bytes appear as they are, and the control byte 0x01 appears as
        // U+2401, its Unicode control picture.
        w.Answer(QByteArray("A\x01z"));
        QVERIFY(WaitFor([&] { return w.Rx().size() == 3; }));
        QCOMPARE(w.Rx().last(), QString("A\u2401z"));
        QCOMPARE(w.Log().last(), w.Stamp() + ": Received A\u2401z");
    }

    void PauseStopsTheLogButNotTheMonitor() {
        SerialMaster w;
        QVERIFY(w.Start());
        w.ShowBoth();
        // Pause is set on the log only; the monitor keeps recording.
        w.InLog<QCheckBox>("PauseBox")->setChecked(true);
        w.form->CmdMasterReadClick();
        QVERIFY(WaitFor([&] { return w.Tx().size() == 1; }));
        w.Answer(QByteArray::fromHex("0103040000000021f3"));
        QVERIFY(WaitFor([&] { return w.Rx().size() == 1; }));
        QVERIFY(w.Log().isEmpty());
    }

    void ReopeningEmptiesTheMonitorAndKeepsTheLog() {
        SerialMaster w;
        QVERIFY(w.Start());
        w.ShowBoth();
        w.InLog<QRadioButton>("ASCIIRadio")->setChecked(true);
        w.InMonitor<QRadioButton>("ASCIIRadio")->setChecked(true);
        w.form->CmdMasterReadClick();
        QVERIFY(WaitFor([&] { return w.Tx().size() == 1 && w.Log().size() == 1; }));
        // Both windows are closed with their own Exit buttons.
        QTest::mouseClick(w.InLog<QPushButton>("CmdExit"), Qt::LeftButton);
        QTest::mouseClick(w.InMonitor<QPushButton>("CmdExit"), Qt::LeftButton);
        QVERIFY(!w.form->CommsForm().isVisible());
        w.form->CmdMasterReadClick(); // nothing is written while they are closed
        QTest::qWait(300);
        w.ShowBoth();
        // Reopened, the monitor is empty and back in hex. The log keeps its line and its ASCII
        // choice until Clear.
        QVERIFY(w.Tx().isEmpty());
        QVERIFY(w.InMonitor<QRadioButton>("HexRadio")->isChecked());
        QCOMPARE(w.Log().size(), 1);
        QVERIFY(w.InLog<QRadioButton>("ASCIIRadio")->isChecked());
        QTest::mouseClick(w.InLog<QPushButton>("CmdClear"), Qt::LeftButton);
        QVERIFY(w.Log().isEmpty());
    }

    void AFailedSerialWriteIsStillLogged() {
        Window w;
        // The serial open fails, yet the sent request still reaches both lists.
        w.form->Links().SetPortDevices([](int) { return std::string("/nonexistent/tty"); });
        Configure(*w.form, true, ProtocolRtu);
        w.ShowBoth();
        w.form->CmdMasterReadClick();
        QVERIFY(WaitFor([&] { return w.Tx().size() == 1; }));
        QCOMPARE(w.Log().size(), 1);
    }

    void APendingTcpFrameIsLoggedNowhere() {
        CaptureServer slave;
        Window w;
        Configure(*w.form, true, ProtocolTcp, slave.Port());
        w.ShowBoth();
        w.form->CmdMasterReadClick();
        // The first read goes out while the TCP link is still connecting. It reaches the slave as
        // at least 12 bytes, yet neither list shows it.
        QVERIFY(WaitFor([&] { return !slave.received.empty() && slave.received[0].size() >= 12; }));
        QTest::qWait(300);
        QVERIFY(w.Tx().isEmpty());
        QVERIFY(w.Log().isEmpty());
        w.form->CmdMasterReadClick(); // connected now: logged
        QVERIFY(WaitFor([&] { return w.Tx().size() == 1; }));
    }

    void ReceivedBytesNeedTheCurrentLinkUp() {
        SerialMaster w;
        QVERIFY(w.Start());
        w.ShowBoth();
        w.form->CmdMasterReadClick();
        QVERIFY(WaitFor([&] { return w.Tx().size() == 1; }));
        // Only the protocol field changes. Serial bytes then arrive for a link that is not
        // current, and neither list takes them.
        w.form->App().Protocol = ProtocolTcp; // as the dialog's radio does, before OK
        w.Answer(QByteArray::fromHex("0103"));
        QTest::qWait(400);
        QVERIFY(w.Rx().isEmpty());
        QVERIFY(w.Log().size() == 1);
    }

    void ListsAreNamedForAssistiveTechnology() {
        Window w;
        QCOMPARE(w.form->CommsForm().List().accessibleName(), QString("Communication Log"));
        QCOMPARE(w.form->FrmCommsModbus().Transmit().accessibleName(), QString("Transmit"));
        QCOMPARE(w.form->FrmCommsModbus().Receive().accessibleName(), QString("Receive"));
        for (const char* name : {"ASCIIRadio", "HexRadio", "CmdClear", "CmdExit"}) {
            QVERIFY(!w.InLog<QWidget>(name)->accessibleName().isEmpty());
            QVERIFY(!w.InMonitor<QWidget>(name)->accessibleName().isEmpty());
        }
        QCOMPARE(w.form->CommsForm().windowTitle(), QString("Communication Log"));
        QCOMPARE(w.form->FrmCommsModbus().windowTitle(), QString("Modbus Monitor"));
    }

    // --- Help ------------------------------------------------------------------------------

    void EachWindowOpensItsTopic_data() {
        // The window number indexes the windows array below, in the same order.
        QTest::addColumn<int>("window");
        QTest::addColumn<QString>("topic");
        QTest::newRow("main") << 0 << "MainWindow.html";
        QTest::newRow("configuration") << 1 << "Configuration.html";
        QTest::newRow("monitor") << 2 << "Monitor.html";
        QTest::newRow("log") << 3 << "Log.html";
    }
    void EachWindowOpensItsTopic() {
        QFETCH(int, window);
        QFETCH(QString, topic);
        Window w;
        w.form->SetHelpFolder(TARRABEL_HELP);
        QWidget* windows[] = {w.form.get(), &w.form->ConfigForm(), &w.form->FrmCommsModbus(),
                              &w.form->CommsForm()};
        QWidget* target = windows[window];
        target->show();
        target->activateWindow();
        // F1 reaches only the active window, so the test waits until it has focus.
        QVERIFY(QTest::qWaitForWindowActive(target));
        QTest::keyClick(target, Qt::Key_F1);
        QVERIFY(WaitFor([&] { return w.form->Help().Window() != nullptr; }, 2000));
        QCOMPARE(w.form->Help().CurrentTopic(), topic);
        auto* browser = w.form->Help().Window()->findChild<QTextBrowser*>("HelpBrowser");
        // More than 200 characters of text shows a real page loaded. No warning may have been
        // raised.
        QVERIFY(browser->toPlainText().size() > 200);
        QVERIFY(w.warnings.isEmpty());
    }

    void HelpMenuOpensTheIntroductionAndClosesWithTheMainWindow() {
        Window w;
        w.form->SetHelpFolder(TARRABEL_HELP);
        w.form->show();
        w.form->Help1Click();
        QCOMPARE(w.form->Help().CurrentTopic(), QString("Introduction.html"));
        // QPointer becomes null if the help window is deleted, so closing counts whether it is
        // deleted or only hidden.
        QPointer<QWidget> help = w.form->Help().Window();
        QVERIFY(help && help->isVisible());
        w.form->close();
        QVERIFY(help.isNull() || !help->isVisible());
    }

    void MissingHelpGivesTheWarning() {
        Window w;
        // An empty temporary folder holds no help files, so both the Help menu and a context
        // request warn and no help window opens.
        QTemporaryDir empty;
        w.form->SetHelpFolder(empty.path());
        w.form->Help1Click();
        QCOMPARE(w.warnings, QStringList({"HTML Help Does not appear to be installed"}));
        w.form->ShowHelpContext(HelpSystem::LogContext);
        QCOMPARE(w.warnings.size(), 2);
        QVERIFY(w.form->Help().Window() == nullptr);
    }
};

} // namespace tarrabel

// QTEST_MAIN supplies main; the moc include serves the Q_OBJECT class declared here.
QTEST_MAIN(tarrabel::MonitorTest)
#include "MonitorTest.moc"
