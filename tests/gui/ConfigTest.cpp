/*
 * Drives the real main window's configuration dialog, and its file load and save, through widgets
 * found by object name. Window builds a TMainForm and records the main form's messages and the
 * dialog's errors in separate lists. It opens the dialog through the same handler as the menu and
 * presses OK by clicking CmdExit. The dialog cases check that out-of-range entries are dropped
 * silently, that bad numbers keep the dialog open, how the address boxes shift with the protocol,
 * and which settings apply at once and which only on OK. The file cases compare a save with the
 * golden file and reload a save into a fresh window. They also check that bad files and failed
 * saves leave the state and the old file as they were.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>
#include <sys/resource.h>

#include "GuiTestSupport.h"
#include "config/ConfigForm.h"
#include "toolkit/LocalAddress.h"
#include "view/RegisterGridModel.h"
#include "view/RegisterStore.h"

namespace tarrabel {

using test::CaptureServer;
using test::WaitFor;
using T = RegisterStore;

// The configuration dialog and the configuration file, in the real main window.
class ConfigTest : public QObject {
    Q_OBJECT

    struct Window {
        std::unique_ptr<TMainForm> form = std::make_unique<TMainForm>();
        QStringList messages;
        QStringList errors;
        Window() {
            // The dialog has its own sink, so a test can tell a dialog error from a message of the
            // main window.
            form->SetMessageSink([this](const QString& m) { messages << m; });
            form->ConfigForm().SetMessageSink([this](const QString& m) { errors << m; });
        }
        TConfigForm& Dialog() { return form->ConfigForm(); }
        // In searches only the dialog's children and Main searches the whole main form, both
        // recursively by object name.
        template <typename W> W* In(const char* name) { return Dialog().findChild<W*>(name); }
        template <typename W> W* Main(const char* name) { return form->findChild<W*>(name); }
        void Open() { form->Configure1Click(); }
        // A real mouse click on CmdExit runs the same path as the user's OK.
        void Ok() { QTest::mouseClick(In<QPushButton>("CmdExit"), Qt::LeftButton); }
        // Line edits get their text set directly. Any other name is taken as an editable combo
        // box, whose edit text is set.
        void SetText(const char* name, const QString& text) {
            if (auto* edit = In<QLineEdit>(name)) {
                edit->setText(text);
            } else {
                In<QComboBox>(name)->setEditText(text);
            }
        }
        // Reads boxes TxtAddr1 to TxtAddr5 in order, as the dialog shows them, not as AppState
        // holds them.
        QStringList Addresses() {
            QStringList boxes;
            for (int i = 1; i <= 5; ++i) {
                boxes << In<QLineEdit>(("TxtAddr" + std::to_string(i)).c_str())->text();
            }
            return boxes;
        }
    };

    static QString TempFile(QTemporaryDir& dir, const char* name) { return dir.filePath(name); }

private slots:
    // Each row gives a box, the text typed into it, a field of AppState and the value expected
    // after OK. A rejected entry leaves the default: poll 1000, response 400, IP port 502, address
    // 2, data bits 8, com port 1. The rows pin both edges where they are tested, such as poll 100
    // kept and 50 dropped, response 10 kept and 9 dropped, port 65535 kept and 65536 dropped.
    void RangeChecks_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("expected");
        QTest::newRow("poll 50 ignored") << "TxtPollTime"
                                         << "50"
                                         << "poll" << 1000;
        QTest::newRow("poll 100") << "TxtPollTime"
                                  << "100"
                                  << "poll" << 100;
        QTest::newRow("poll 30000") << "TxtPollTime"
                                    << "30000"
                                    << "poll" << 30000;
        QTest::newRow("response 9 ignored") << "TxtResponseTime"
                                            << "9"
                                            << "response" << 400;
        QTest::newRow("response 10") << "TxtResponseTime"
                                     << "10"
                                     << "response" << 10;
        QTest::newRow("response 5001 ignored") << "TxtResponseTime"
                                               << "5001"
                                               << "response" << 400;
        QTest::newRow("ip port 0") << "TxtIPPort"
                                   << "0"
                                   << "ipport" << 502;
        QTest::newRow("ip port 65536") << "TxtIPPort"
                                       << "65536"
                                       << "ipport" << 502;
        QTest::newRow("ip port 65535") << "TxtIPPort"
                                       << "65535"
                                       << "ipport" << 65535;
        QTest::newRow("address 256 ignored") << "TxtAddr2"
                                             << "256"
                                             << "address2" << 2;
        QTest::newRow("address -1 ignored") << "TxtAddr2"
                                            << "-1"
                                            << "address2" << 2;
        QTest::newRow("address 0") << "TxtAddr2"
                                   << "0"
                                   << "address2" << 0;
        QTest::newRow("data bits 6 ignored") << "ComboData"
                                             << "6"
                                             << "databits" << 8;
        QTest::newRow("data bits 7") << "ComboData"
                                     << "7"
                                     << "databits" << 7;
        QTest::newRow("baud 1234 as typed") << "ComboBaud"
                                            << "1234"
                                            << "baud" << 1234;
        QTest::newRow("port 100 ignored") << "ComboPort"
                                          << "100"
                                          << "comport" << 1;
        QTest::newRow("port 17") << "ComboPort"
                                 << "17"
                                 << "comport" << 17;
    }
    // A rejected value causes no error and does not block OK, which still closes the dialog.
    void RangeChecks() {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(QString, field);
        QFETCH(int, expected);
        Window w;
        w.Open();
        w.SetText(box.toLatin1().constData(), text);
        w.Ok();
        QVERIFY(w.errors.isEmpty());
        QVERIFY(!w.Dialog().isVisible());
        const AppState& app = w.form->App();
        // Naming the field in the data row lets one body check every row. at() throws on a
        // misspelled field name instead of adding a new entry.
        const std::map<QString, int> values = {
            {"poll", app.PollPeriodMs}, {"response", app.ResponseTimeMs},
            {"ipport", app.IpPort},     {"address2", app.SlaveAddresses[2]},
            {"databits", app.DataBits}, {"baud", app.BaudRate},
            {"comport", app.ComPort}};
        QCOMPARE(values.at(field), expected);
    }

    // "M" is dropped and the earlier "E" stays.
    void ParityMIsIgnored() {
        Window w;
        w.Open();
        w.SetText("ComboParity", "E");
        w.Ok();
        QCOMPARE(w.form->App().Parity, std::string("E"));
        w.Open();
        w.SetText("ComboParity", "M");
        w.Ok();
        QCOMPARE(w.form->App().Parity, std::string("E"));
        w.Open();
        w.SetText("ComboParity", "N"); // back to no parity, on the port too
        w.Ok();
        // The check reads the serial port object itself, so the parity must reach the open link
        // and not only AppState.
        QCOMPARE(w.form->Links().Serial().Parity(), QSerialPort::NoParity);
    }

    void TextThatIsNoNumberStopsOkAndTheLinkStaysClosed() {
        // PtyPair supplies two connected pseudo-terminals. UseDevices points the form's link at
        // them, so the port can really be opened.
        test::PtyPair cable;
        QVERIFY(cable.Start());
        Window w;
        test::UseDevices(*w.form, cable.A(), cable.B());
        w.form->Links().PortActivate();
        QVERIFY(w.form->App().SerialActive);
        w.Open();
        w.SetText("TxtPollTime", "abc");
        w.Ok();
        // The dialog's error has no "Line n:" prefix, unlike the message for a bad file.
        QCOMPARE(w.errors, QStringList({"'abc' is not a valid integer value"}));
        // After the failed OK the serial link is closed and the dialog stays open for a
        // correction.
        QVERIFY(!w.form->App().SerialActive);
        QVERIFY(w.Dialog().isVisible());
        w.SetText("TxtPollTime", "500");
        w.Ok();
        QCOMPARE(w.form->App().PollPeriodMs, 500);
        QVERIFY(!w.Dialog().isVisible());
    }

    void AddressBoxesMoveForTcpAndBack() {
        Window w;
        w.Open();
        // Under a serial protocol the boxes show addresses 1 to 5.
        QCOMPARE(w.Addresses(), QStringList({"1", "2", "3", "4", "5"}));
        w.In<QRadioButton>("OptTCP")->setChecked(true);
        // Choosing TCP puts 255 in the first box and shifts the others down one, dropping the
        // fifth. Choosing RTU again restores them.
        QCOMPARE(w.Addresses(), QStringList({"255", "1", "2", "3", "4"}));
        QCOMPARE(w.form->App().Protocol, static_cast<int>(ProtocolTcp)); // at once, without OK
        w.In<QRadioButton>("OptRTU")->setChecked(true);
        QCOMPARE(w.Addresses(), QStringList({"1", "2", "3", "4", "5"}));
        w.SetText("TxtAddr1", "255");
        w.SetText("TxtAddr5", "255");
        // The boxes read 255, 2, 3, 4, 255 before ASCII is chosen and 2, 3, 4, 255, 5 after it, so
        // the leading 255 leaves the first box again.
        w.In<QRadioButton>("OptASCII")->setChecked(true);
        QCOMPARE(w.Addresses(), QStringList({"2", "3", "4", "255", "5"}));
        QCOMPARE(w.form->App().SlaveAddresses[1], 1); // the boxes only; OK stores them
    }

    // Slave mode over TCP disables the IP box and fills it with LocalIP(). The poll, read and
    // write buttons of the main window are disabled too. MasterMode changes at once, and choosing
    // master again re-enables polling.
    void SlaveOverTcpFillsTheAddressAndDisablesTheMasterButtons() {
        Window w;
        w.Open();
        w.In<QRadioButton>("OptTCP")->setChecked(true);
        QVERIFY(w.In<QLineEdit>("TxtIPAddress")->isEnabled());
        w.In<QLineEdit>("TxtIPAddress")->setText("plc.example");
        w.In<QRadioButton>("OptSlave")->setChecked(true);
        QVERIFY(!w.In<QLineEdit>("TxtIPAddress")->isEnabled());
        QCOMPARE(w.In<QLineEdit>("TxtIPAddress")->text(), QString::fromStdString(LocalIP()));
        for (const char* name : {"CmdPoll", "CmdMasterRead", "CmdMasterWrite", "CmdSingleWrite"}) {
            QVERIFY2(!w.Main<QPushButton>(name)->isEnabled(), name);
        }
        QVERIFY(!w.form->App().MasterMode);
        w.In<QRadioButton>("OptMaster")->setChecked(true);
        QVERIFY(w.Main<QPushButton>("CmdPoll")->isEnabled());
    }

    void AddressListAfterOk() {
        Window w;
        // Page 1 is set to address index 3 before the dialog opens, to check which entry the list
        // selects after OK.
        w.form->App().PageAddrIndex[1] = 3;
        w.Open();
        for (int i = 1; i <= 5; ++i) {
            w.SetText(("TxtAddr" + std::to_string(i)).c_str(), QString::number(10 * i));
        }
        w.Ok();
        auto* list = w.Main<QComboBox>("CboAddr");
        // Five addresses plus the "Edit..." entry make six items.
        QCOMPARE(list->count(), 6);
        QCOMPARE(list->itemText(0), QString("10"));
        QCOMPARE(list->itemText(4), QString("50"));
        QCOMPARE(list->itemText(5), QString("Edit..."));
        // The selection follows page 1's index 3. The slot is that index plus one, 4, and its
        // address is the fourth box's value, 10 × 4 = 40.
        QCOMPARE(list->currentIndex(), 3);
        QCOMPARE(w.form->App().CurrentSlot, 4);
        QCOMPARE(w.form->App().SlaveAddress, 40);
    }

    void EveryControlIsNamedAndThePortShowsItsDevice() {
        Window w;
        w.Open();
        // Each accessible name must match this text character for character.
        const char* named[][2] = {
            {"TxtPollTime", "Poll ing Period (ms)"},
            {"TxtResponseTime", "Response Time mSec"},
            {"ComboPort", "Com Port"},
            {"ComboBaud", "BaudRate"},
            {"ComboData", "Data Bits"},
            {"ComboParity", "Parity"},
            {"ComboStop", "Stop Bits"},
            {"TxtIPAddress", "IP Address"},
            {"TxtIPPort", "Port"},
            {"TxtAddr1", "Address 1"},
            {"TxtAddr5", "Address 5"},
            {"OptMaster", "Master"},
            {"OptRTU", "Binary/RTU"},
            {"OptTCP", "TCP/IP"},
            {"CmdExit", "OK"},
            {"ChkSingleReg", "Use Function 6 For Single Registers"},
            {"ChkBroardcastToFirst", "Broardcast Frames go to First Slave"},
        };
        for (const auto& [object, name] : named) {
            QWidget* widget = w.Dialog().findChild<QWidget*>(object);
            QVERIFY2(widget, object);
            QCOMPARE(widget->accessibleName(), QString(name));
        }
        QCOMPARE(w.Dialog().windowTitle(), QString("Configuration"));
        w.SetText("ComboPort", "18");
        // The device label follows the port number as it is typed, without OK.
        QCOMPARE(w.In<QLabel>("labDevice")->text(), QString("/dev/ttyUSB1"));
        w.SetText("ComboPort", "66");
        QCOMPARE(w.In<QLabel>("labDevice")->text(), QString("/tmp/ttyV1"));
    }

    void OptionBoxesChangeTheOptionsAtOnce() {
        Window w;
        w.Open();
        // Each click changes AppState at once, without OK.
        w.In<QCheckBox>("ChkSingleReg")->click();
        QVERIFY(w.form->App().UseFunction6);
        w.In<QCheckBox>("ChkBroardcastToFirst")->click();
        QVERIFY(!w.form->App().BroadcastToFirst);
    }

    // --- The file ------------------------------------------------------------------------------

    void SaveAtStartUpIsTheGoldenFile() {
        // The chooser hook returns the path for a save and an empty string for any open, so no
        // file dialog appears. The file name contains a space.
        QTemporaryDir dir;
        Window w;
        // Same IP address as the start-up case of ConfigFileTest, so both saves match one golden
        // file.
        w.form->App().IpAddress = "10.0.0.7";
        const QString path = TempFile(dir, "Tarrabel Settings.cfg");
        w.form->SetFileChooser([&](bool save) { return save ? path : QString(); });
        w.form->Save1Click();
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QFile golden(TARRABEL_TEST_DATA "/startup.cfg");
        QVERIFY(golden.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll() == golden.readAll());
    }

    void SavedFileLoadsBackIntoAFreshWindow() {
        QTemporaryDir dir;
        const QString path = TempFile(dir, "all.cfg");
        {
            Window w;
            RegisterStore& s = w.form->Store();
            for (int slot = 1; slot <= 5; ++slot) {
                s.SetReg(T::HoldingRegTable, slot, 100 * slot, slot);
                // Each slot touches cell 65535 of the input registers and of the status bits, and
                // a different low cell of the holding registers and coils, so a mix-up between
                // slots would show.
                s.SetReg(T::InputRegTable, slot, 65535, 7 * slot);
                s.SetBit(T::CoilTable, slot, slot, true);
                s.SetBit(T::StatusTable, slot, 65535, true);
            }
            AppState& app = w.form->App();
            app.SlaveAddresses = {0, 9, 8, 7, 6, 5};
            app.PageStart[1] = 300;
            app.PageLen[1] = 40;
            app.PageRegType[1] = RegTypeInputRegs;
            app.PageReadType[1] = 2;
            app.PageAddrIndex[1] = 2;
            // 65536 does not fit in 16 bits and must still come back whole.
            app.PageStart[20] = 65536;
            app.UseFunction6 = true;
            app.BaudRate = 19200;
            QVERIFY(w.form->SaveConfigTo(path));
        }
        Window w;
        QVERIFY(w.form->LoadConfigFrom(path));
        // A good load adds no message.
        QVERIFY(w.messages.isEmpty());
        const RegisterStore& s = w.form->Store();
        for (int slot = 1; slot <= 5; ++slot) {
            QCOMPARE(s.GetReg(T::HoldingRegTable, slot, 100 * slot), slot);
            QCOMPARE(s.GetReg(T::InputRegTable, slot, 65535), 7 * slot);
            QCOMPARE(s.GetBit(T::CoilTable, slot, slot), 1);
            QCOMPARE(s.GetBit(T::StatusTable, slot, 65535), 1);
        }
        // Page 1 is shown: input registers from 300, in hexadecimal, on the third address.
        QCOMPARE(w.Main<QLineEdit>("TxtStartReg")->text(), QString("300"));
        QCOMPARE(w.Main<QLineEdit>("TxtLength")->text(), QString("40"));
        QCOMPARE(w.Main<QComboBox>("ComboRegType")->currentIndex(), 2);
        QCOMPARE(w.Main<QComboBox>("ComboReadType")->currentIndex(), 2);
        QCOMPARE(w.Main<QComboBox>("CboAddr")->itemText(0), QString("9"));
        // Address index 2 selects slot 3, whose address in the saved list is 7. The first list
        // item is slot 1's address, 9.
        QCOMPARE(w.form->App().CurrentSlot, 3);
        QCOMPARE(w.form->App().SlaveAddress, 7);
        QCOMPARE(w.form->App().PageStart[20], 65536);
        QVERIFY(w.form->App().UseFunction6);
        // The dialog shows the loaded settings: OK keeps them.
        w.Open();
        // The dialog shows the loaded settings, so OK writes them back unchanged.
        QVERIFY(w.In<QCheckBox>("ChkSingleReg")->isChecked());
        QCOMPARE(w.In<QComboBox>("ComboBaud")->currentText(), QString("19200"));
        w.Ok();
        QCOMPARE(w.form->App().BaudRate, 19200);
    }

    void LoadedPageSendsTheNextPollToItsAddress() {
        QTemporaryDir dir;
        const QString path = TempFile(dir, "page.cfg");
        // CaptureServer accepts the master's TCP connection and records the bytes it receives.
        CaptureServer slave;
        {
            Window w;
            AppState& app = w.form->App();
            app.Protocol = ProtocolTcp;
            app.IpAddress = "127.0.0.1";
            app.IpPort = slave.Port();
            app.SlaveAddresses[3] = 33;
            // Index 2 selects slot 3, whose address is 33 after the load.
            app.PageAddrIndex[1] = 2;
            QVERIFY(w.form->SaveConfigTo(path));
        }
        Window w;
        QVERIFY(w.form->LoadConfigFrom(path));
        // Timer1Timer is called by hand to send exactly one poll, and it needs PollingActive set.
        w.form->App().PollingActive = true;
        w.form->Timer1Timer();
        // A Modbus TCP read request is 12 bytes: a 7-byte header, then the function code, a 2-byte
        // start and a 2-byte count.
        QVERIFY(WaitFor([&] { return !slave.received.empty() && slave.received[0].size() >= 12; }));
        // Byte 6, the last header byte, is the unit identifier, and it must be the address of the
        // loaded page.
        QCOMPARE(static_cast<int>(slave.received[0][6]), 33);
    }

    void BadFileChangesNothing() {
        QTemporaryDir dir;
        const QString path = TempFile(dir, "bad.cfg");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("SLAVE\r\nTCP\r\nCOM1\r\n9600\r\n");
        file.close();
        Window w;
        w.form->Store().SetReg(T::HoldingRegTable, 1, 1, 77);
        QVERIFY(!w.form->LoadConfigFrom(path));
        QCOMPARE(w.messages, QStringList({"Line 3: 'COM1' is not a valid integer value"}));
        QVERIFY(w.form->App().MasterMode);
        QCOMPARE(w.form->App().Protocol, static_cast<int>(ProtocolRtu));
        QCOMPARE(w.form->Store().GetReg(T::HoldingRegTable, 1, 1), 77);

        // An empty file and a missing file are refused as well, so three messages are recorded in
        // all.
        QFile empty(TempFile(dir, "empty.cfg"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        QVERIFY(!w.form->LoadConfigFrom(empty.fileName()));
        QVERIFY(w.form->App().MasterMode);
        QVERIFY(!w.form->LoadConfigFrom(TempFile(dir, "missing.cfg")));
        QCOMPARE(w.messages.size(), 3);
    }

    void FailedSaveLeavesTheOldFile() {
        QTemporaryDir dir;
        const QString path = TempFile(dir, "keep.cfg");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the user's previous file\r\n");
        old.close();
        Window w;
        // A file-size limit makes the disk "full" after 1 MB, even for root.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        // rlim_cur is 1 << 20 = 1,048,576 bytes. The save must fail, so its file outgrows the
        // limit.
        small.rlim_cur = 1 << 20;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool ok = w.form->SaveConfigTo(path);
        // The old limit is restored at once, so the test's own file writes below are not cut off.
        setrlimit(RLIMIT_FSIZE, &saved);
        QVERIFY(!ok);
        QCOMPARE(w.messages.size(), 1);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("the user's previous file\r\n"));
        // After the failed save the directory holds only the old file, unchanged, and no other
        // file is left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"keep.cfg"}));
    }
};

} // namespace tarrabel

// QTEST_MAIN creates the application and runs each private slot. The moc include supplies the
// Q_OBJECT code for the class defined in this file.
QTEST_MAIN(tarrabel::ConfigTest)
#include "ConfigTest.moc"
