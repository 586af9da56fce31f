/*
 * Drives the real main window through its widgets to check the register grid. It covers header and
 * cell text for each register type and display format, the single-write button's caption, and
 * values typed into the cell editor together with the Modbus TCP frames they produce. It also
 * covers block and page navigation. Each test builds a fresh Window whose poll timer is pushed an
 * hour away and whose user messages are collected for counting. Requests go to a CaptureServer
 * that records bytes and never answers, and they are compared as space-separated hex.
 */
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <memory>

#include "GuiTestSupport.h"
#include "view/RegisterGridModel.h"
#include "view/RegisterStore.h"

namespace tarrabel {

using test::CaptureServer;
using test::Configure;
using test::FreePort;
using test::WaitFor;
using T = RegisterStore;

// The grid of the real main window: rendering, editing, write-back and navigation.
class GridTest : public QObject {
    Q_OBJECT

    struct Window {
        std::unique_ptr<TMainForm> form = std::make_unique<TMainForm>();
        QStringList messages;
        Window() {
            // One hour, applied on the next line, so no timed poll fires during a test; polls
            // happen only where a test calls Timer1Timer itself.
            form->App().PollPeriodMs = 3'600'000;
            form->ApplyPollPeriod();
            // Messages land in this list instead of a dialog, so a test can count them and none
            // blocks the run.
            form->SetMessageSink([this](const QString& m) { messages << m; });
            form->show();
        }
        // Looks the widget up by object name and gives null when there is none, so a renamed
        // widget shows up as a crash in the test.
        template <typename W> W* Get(const char* name) { return form->findChild<W*>(name); }
        QTableView* Grid() { return Get<QTableView>("StringGrid1"); }
        // Column comes first here, while Select builds the model index as (row, column); row 0
        // holds the address headers and column 0 the type label, such as "COIL".
        QString Cell(int column, int row) { return form->Grid().CellText(column, row); }
        // The tests read cells straight after this, so the grid follows edits of these widgets
        // without an explicit redraw.
        void SetView(int start, int length, int regType, int format = 0) {
            Get<QComboBox>("ComboRegType")->setCurrentIndex(regType);
            Get<QComboBox>("ComboReadType")->setCurrentIndex(format);
            Get<QLineEdit>("TxtLength")->setText(QString::number(length));
            Get<QLineEdit>("TxtStartReg")->setText(QString::number(start));
        }
        void Select(int column, int row) {
            Grid()->setCurrentIndex(form->Grid().index(row, column));
        }
        // Types into the selected cell as a user does: the first key opens the editor.
        void Type(const QString& text) {
            Grid()->setFocus();
            // The first character is sent as a plain key to the grid, so text must not be empty.
            QTest::keyClick(Grid(), text[0].toLatin1());
            QLineEdit* editor = Editor();
            // A failed check here leaves only Type early and records the failure; the calling test
            // then goes on.
            QVERIFY(editor);
            if (text.size() > 1) {
                QTest::keyClicks(editor, text.mid(1));
            }
        }
        QLineEdit* Editor() {
            // The open cell editor is told apart from other line edits under the grid by its
            // accessible name; null means no editor is open.
            for (QLineEdit* e : Grid()->findChildren<QLineEdit*>()) {
                if (e->accessibleName() == "Cell value") {
                    return e;
                }
            }
            return nullptr;
        }
        void Enter() {
            // Return goes to the editor when one is open, so it commits the edit, and otherwise to
            // the grid itself.
            QWidget* target = Editor() ? static_cast<QWidget*>(Editor()) : Grid();
            QTest::keyClick(target, Qt::Key_Return);
        }
        QString Status() { return Get<QLineEdit>("TxtStatus")->text(); }
        QPushButton* Button(const char* name) { return Get<QPushButton>(name); }
    };

    // A master window on TCP whose requests land in `slave`.
    static void MasterTo(Window& w, CaptureServer& slave) {
        // Master role on TCP to the capture server's port, with the default host 127.0.0.1.
        Configure(*w.form, true, ProtocolTcp, slave.Port());
    }
    // The next request the capture server receives after `skip` bytes, in hex.
    static QByteArray Request(CaptureServer& slave, int size, int skip = 0) {
        // Only the first connection is looked at; on a time-out the shorter bytes are returned, so
        // the caller's comparison fails instead of hanging.
        WaitFor([&] { return !slave.received.empty() && slave.received[0].size() >= skip + size; });
        // Hex with spaces, for example "00 00 00 00 00 06 01 05 00 04 ff 00"; the result is empty
        // when nothing connected.
        return slave.received.empty() ? QByteArray() : slave.received[0].mid(skip).toHex(' ');
    }

private slots:
    // Start 65536 is the last address, so only one cell holds a value. Headers step by 20 because
    // each column has 20 rows. With 30 registers from 1, column 2 ends at row 10 (register 30),
    // and the button shows the view length.
    void HeadersAndEmptyCells() {
        Window w;
        w.SetView(65536, 100, 3);
        const QString headers[] = {"65536", "65556", "65576", "65596", "65616"};
        for (int k = 1; k <= 5; ++k) {
            QCOMPARE(w.Cell(k, 0), headers[k - 1]);
        }
        QCOMPARE(w.Cell(1, 1), QString("0"));
        QCOMPARE(w.Cell(1, 2), QString());
        QVERIFY(!w.Button("CmdNextBlock")->isEnabled());
        w.SetView(1, 30, 3);
        QCOMPARE(w.Cell(2, 10), QString("0"));
        QCOMPARE(w.Cell(2, 11), QString());
        QCOMPARE(w.Cell(5, 20), QString());
        QCOMPARE(w.Button("CmdNextBlock")->text(), QString("Next 30"));
    }

    // Bit index 65535 appears at view address 65536 (row 7 counting from 65530), so view addresses
    // are one above the 0-based bit index, and nothing is drawn past it, not even under the later
    // headers.
    void CoilsAtTheEndOfTheAddressSpace() {
        Window w;
        w.form->Store().SetBit(T::CoilTable, 1, 65535, true);
        w.SetView(65530, 100, RegTypeCoils);
        QCOMPARE(w.Cell(0, 0), QString("COIL"));
        const QString headers[] = {"65530", "65550", "65570", "65590", "65610"};
        for (int k = 1; k <= 5; ++k) {
            QCOMPARE(w.Cell(k, 0), headers[k - 1]);
        }
        for (int j = 1; j <= 6; ++j) {
            QCOMPARE(w.Cell(1, j), QString("0"));
        }
        QCOMPARE(w.Cell(1, 7), QString("1"));
        QCOMPARE(w.Cell(1, 8), QString());
        QCOMPARE(w.Cell(2, 1), QString());
        // The format box applies only to registers, so it is disabled for coils and enabled again
        // for input registers.
        QVERIFY(!w.Get<QComboBox>("ComboReadType")->isEnabled());
        w.Get<QComboBox>("ComboRegType")->setCurrentIndex(RegTypeInputRegs);
        QVERIFY(w.Get<QComboBox>("ComboReadType")->isEnabled());
    }

    // x and y go into holding registers 1 and 2. The 32-bit formats join them: "hex long" reads x
    // as the high word (12345678), while the reverse forms take y first. 0x3F80 followed by 0 is
    // the single 1.0.
    void EveryFormat_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<QString>("text");
        QTest::newRow("unsigned") << 0 << 65535 << 0 << "65535";
        QTest::newRow("signed") << 1 << 32768 << 0 << "-32768";
        QTest::newRow("hex") << 2 << 255 << 0 << "00FF";
        QTest::newRow("long") << 3 << 0xFFFF << 0xFFFF << "-1";
        QTest::newRow("long reverse") << 4 << 1 << 0 << "1";
        QTest::newRow("hex long") << 5 << 0x1234 << 0x5678 << "12345678";
        QTest::newRow("hex long reverse") << 6 << 0x1234 << 0x5678 << "56781234";
        QTest::newRow("float") << 7 << 0x3F80 << 0 << "1.00000E+000";
        QTest::newRow("float reverse") << 8 << 0 << 0x3F80 << "1.00000E+000";
        QTest::newRow("nan") << 7 << 0x7FC0 << 0 << "     NAN";
        QTest::newRow("-inf") << 7 << 0xFF80 << 0 << "    -INF";
        QTest::newRow("inf") << 8 << 0 << 0x7F80 << "     INF";
    }
    void EveryFormat() {
        QFETCH(int, format);
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(QString, text);
        Window w;
        // C locale so the decimal point and exponent text match the expected strings on any
        // machine.
        QLocale::setDefault(QLocale::c());
        w.form->Store().SetReg(T::HoldingRegTable, 1, 1, x);
        w.form->Store().SetReg(T::HoldingRegTable, 1, 2, y);
        w.SetView(1, 100, RegTypeHoldingRegs, format);
        QCOMPARE(w.Cell(1, 1), text);
        // The 32-bit formats show their value on the pair's first row only.
        if (format >= 3) {
            QCOMPARE(w.Cell(1, 2), QString()); // the pair's second register
        }
    }

    // Pairs begin at the view's start, not at odd addresses: from 2, registers 2 and 3 give
    // 2*65536+3 = 131075, and registers 4 and 5 come next on row 3.
    void EvenStartWith32BitFormats() {
        Window w;
        for (int r = 1; r <= 6; ++r) {
            w.form->Store().SetReg(T::HoldingRegTable, 1, r, r);
        }
        w.SetView(2, 100, RegTypeHoldingRegs, 3);
        QCOMPARE(w.Cell(1, 1), QString::number(2 * 65536 + 3));
        QCOMPARE(w.Cell(1, 2), QString());
        QCOMPARE(w.Cell(1, 3), QString::number(4 * 65536 + 5));
    }

    // Row 12 lies outside a 10-register view. With a 32-bit format, row 2 is the second half of a
    // pair and row 3 starts the next one. Without master mode the caption still names the
    // register, but the button stays disabled, also after a full redraw.
    void SingleWriteButtonCaption() {
        Window w;
        w.SetView(1, 10, RegTypeHoldingRegs);
        w.Select(1, 12);
        QCOMPARE(w.Button("CmdSingleWrite")->text(), QString("Invalid selection"));
        QVERIFY(!w.Button("CmdSingleWrite")->isEnabled());
        w.Select(1, 10);
        QCOMPARE(w.Button("CmdSingleWrite")->text(), QString("Write to Register 10"));
        QVERIFY(w.Button("CmdSingleWrite")->isEnabled());
        w.Get<QComboBox>("ComboReadType")->setCurrentIndex(3);
        w.Select(1, 2);
        QCOMPARE(w.Button("CmdSingleWrite")->text(), QString("Invalid selection"));
        w.Select(1, 3);
        QCOMPARE(w.Button("CmdSingleWrite")->text(), QString("Write to Register 3"));
        w.form->App().MasterMode = false;
        w.Select(1, 5);
        QVERIFY(!w.Button("CmdSingleWrite")->isEnabled());
        QCOMPARE(w.Button("CmdSingleWrite")->text(), QString("Write to Register 5"));
        w.form->DisplayRegs();
        QVERIFY(!w.Button("CmdSingleWrite")->isEnabled());
    }

    // The value stored behind the open editor must not replace the half-typed text when the grid
    // redraws, while the cell below redraws as usual.
    void RedrawLeavesTheCellBeingTypedAlone() {
        Window w;
        w.Select(2, 3);
        w.Type("12");
        w.form->Store().SetReg(T::HoldingRegTable, 1, 23, 999);
        w.form->DisplayRegs();
        QCOMPARE(w.Editor()->text(), QString("12"));
        QCOMPARE(w.Cell(2, 4), QString("0"));
    }

    // No SetView: the default view has register 1 at column 1, row 1. 0x3F80 is 16256, and as the
    // high word of 0x3F800000 it is 1065353216 or the single 1.0. The reverse order 0x00003F80 is
    // a tiny denormal, 2.27795E-041.
    void ToolTipShowsEveryWordOrder() {
        Window w;
        w.form->Store().SetReg(T::HoldingRegTable, 1, 1, 0x3F80);
        w.form->Store().SetReg(T::HoldingRegTable, 1, 2, 0x0000);
        const QString tip = w.form->Grid().index(1, 1).data(Qt::ToolTipRole).toString();
        QVERIFY(tip.contains("Register 1"));
        QVERIFY(tip.contains("Unsigned: 16256"));
        QVERIFY(tip.contains("Hexadecimal: 3F80"));
        QVERIFY(tip.contains("Long (1-2): 1065353216"));
        QVERIFY(tip.contains("Float (1-2): 1.00000E+000"));
        QVERIFY(tip.contains("Float reverse (1-2): 2.27795E-041"));
    }

    // --- Editing ------------------------------------------------------------------------------

    void CoilWithEnterSendsFunction5() {
        // Coil 5 is bit index 4. The frame is a standard MBAP header (transaction 0, protocol 0,
        // length 6, unit 1), then function 05, address 0004 and FF00 for on.
        CaptureServer slave;
        Window w;
        MasterTo(w, slave);
        w.SetView(1, 100, RegTypeCoils);
        w.Select(1, 5);
        w.Type("1");
        QCOMPARE(w.form->Store().GetBit(T::CoilTable, 1, 4), 1); // stored at the key release
        QVERIFY(slave.received.empty());                         // but not sent
        w.Enter();
        QCOMPARE(w.Status(), QString("Coil 00005 - Write "));
        QCOMPARE(Request(slave, 12), QByteArray("00 00 00 00 00 06 01 05 00 04 ff 00"));
    }

    // Typing "5" is not taken as on: the coil that was set is stored as 0.
    void FiveIntoACoilCommitsZero() {
        Window w;
        w.form->Store().SetBit(T::CoilTable, 1, 4, true);
        w.SetView(1, 100, RegTypeCoils);
        w.Select(1, 5);
        w.Type("5");
        QCOMPARE(w.form->Store().GetBit(T::CoilTable, 1, 4), 0);
    }

    // A master cannot edit input registers: the editor stays empty, the store is unchanged, and
    // the write button sends nothing within 100 ms.
    void InputRegistersAreReadOnlyForAMaster() {
        CaptureServer slave;
        Window w;
        MasterTo(w, slave);
        w.SetView(1, 10, RegTypeInputRegs);
        w.Select(1, 1);
        w.Type("7");
        QCOMPARE(w.Editor()->text(), QString());
        QCOMPARE(w.form->Store().GetReg(T::InputRegTable, 1, 1), 0);
        QTest::mouseClick(w.Button("CmdMasterWrite"), Qt::LeftButton);
        QTest::qWait(100);
        QVERIFY(slave.received.empty());
    }

    // mbpoll reads the value as input register 3 (-t 3, -r 3, one poll); WaitFor keeps the event
    // loop running, so the window can answer while mbpoll waits.
    void SlaveEditsItsInputRegistersAndAMasterReadsThem() {
        Window w;
        const quint16 port = FreePort();
        Configure(*w.form, false, ProtocolTcp, port);
        w.SetView(1, 10, RegTypeInputRegs);
        w.Select(1, 3);
        w.Type("1234");
        QCOMPARE(w.form->Store().GetReg(T::InputRegTable, 1, 3), 1234);
        QProcess mbpoll;
        mbpoll.start("mbpoll", {"-m", "tcp", "-p", QString::number(port), "-a", "1", "-1", "-t",
                                "3", "-r", "3", "-c", "1", "127.0.0.1"});
        QVERIFY(WaitFor([&] { return mbpoll.state() == QProcess::NotRunning; }, 20000));
        QVERIFY2(mbpoll.readAll().contains("[3]: \t1234"), "mbpoll did not read 1234");
    }

    // Each frame is function 16 at address row-1. Signed input clamps to 32767 (7fff) or -32768
    // (8000, shown as 32768 in the status). 70000 is 0x00011170, so the status shows the first
    // register's 1. Float "1" at row 3 writes 3f80 0000 at address 2.
    void TypedValuesAreClampedAndSent_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("status");
        QTest::newRow("signed above")
            << 1 << 1 << "40000" << QByteArray("00 00 00 00 00 09 01 10 00 00 00 01 02 7f ff")
            << "Register 40001 - Write 32767";
        QTest::newRow("signed below")
            << 1 << 2 << "-40000" << QByteArray("00 00 00 00 00 09 01 10 00 01 00 01 02 80 00")
            << "Register 40002 - Write 32768";
        QTest::newRow("hex") << 2 << 1 << "ff"
                             << QByteArray("00 00 00 00 00 09 01 10 00 00 00 01 02 00 ff")
                             << "Register 40001 - Write 255";
        QTest::newRow("decimal long")
            << 3 << 1 << "70000" << QByteArray("00 00 00 00 00 0b 01 10 00 00 00 02 04 00 01 11 70")
            << "Register 40001... - Write 1";
        QTest::newRow("float") << 7 << 3 << "1"
                               << QByteArray("00 00 00 00 00 0b 01 10 00 02 00 02 04 3f 80 00 00")
                               << "Register 40003... - Write 16256";
    }
    void TypedValuesAreClampedAndSent() {
        QFETCH(int, format);
        QFETCH(int, row);
        QFETCH(QString, typed);
        QFETCH(QByteArray, frame);
        QFETCH(QString, status);
        CaptureServer slave;
        Window w;
        MasterTo(w, slave);
        w.SetView(1, 100, RegTypeHoldingRegs, format);
        w.Select(1, row);
        w.Type(typed);
        w.Enter();
        // A hex string of n bytes has n-1 spaces, so this is the frame's byte count.
        QCOMPARE(Request(slave, frame.count(' ') + 1), frame);
        QCOMPARE(w.Status(), status);
    }

    // Row 2 is the second register of a 32-bit pair, so keys there open no text and store nothing.
    void SecondRegisterOfAPairClears() {
        Window w;
        w.SetView(1, 100, RegTypeHoldingRegs, 3);
        w.Select(1, 2);
        w.Type("5");
        QCOMPARE(w.Editor()->text(), QString());
        QCOMPARE(w.form->Store().GetReg(T::HoldingRegTable, 1, 2), 0);
    }

    // 1e39 is above the largest single (about 3.4e38), so it is refused with a message and nothing
    // is sent.
    void FloatBeyondTheSingleRangeIsRefused() {
        CaptureServer slave;
        Window w;
        MasterTo(w, slave);
        w.SetView(1, 100, RegTypeHoldingRegs, 7);
        w.Select(1, 1);
        w.Type("1e39");
        // Each key release stored what stood in the cell: "1e3" was still a single.
        QCOMPARE(w.messages.size(), 1);
        // 0x447A is the high word of 1000.0f (0x447A0000), the value "1e3" stored before the last
        // key.
        QCOMPARE(w.form->Store().GetReg(T::HoldingRegTable, 1, 1), 0x447A);
        w.Enter();
        // Enter refuses the value again with a second message, and the store keeps the last valid
        // value.
        QCOMPARE(w.messages.size(), 2);
        QCOMPARE(w.form->Store().GetReg(T::HoldingRegTable, 1, 1), 0x447A);
        QTest::qWait(100);
        QVERIFY(slave.received.empty());
    }

    // Master mode off so nothing is sent while moving.
    void MovingOverCellsRewritesNothing() {
        Window w;
        w.form->App().MasterMode = false;
        // 1.1000001 shows as 1.10000E+000; storing the shown text back would change it.
        for (int r = 1; r <= 6; r += 2) {
            w.form->Store().SetReg(T::HoldingRegTable, 1, r, 0x3F8C);
            w.form->Store().SetReg(T::HoldingRegTable, 1, r + 1, 0xCCCE);
        }
        w.SetView(1, 100, RegTypeHoldingRegs, 7);
        w.Select(1, 1);
        w.Grid()->setFocus();
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(w.Grid(), Qt::Key_Down);
        }
        QTest::keyClick(w.Grid(), Qt::Key_Right);
        QTest::keyClick(w.Grid(), Qt::Key_Left);
        // 1.1f is 0x3F8CCCCD, so a rewrite would change only the second register, which is why
        // just that one is checked.
        for (int r = 1; r <= 6; r += 2) {
            QCOMPARE(w.form->Store().GetReg(T::HoldingRegTable, 1, r + 1), 0xCCCE);
        }
    }

    // Coil bits 0 and 2 give byte 05, and bit 8 adds a second byte 01 only in the 9-coil view.
    // With floats and length 3, registers 1 to 3 are sent (3f80 0000 4000), and register 4 is left
    // out although it completes the pair at 3.
    void WriteAllSendsTheWholeView_data() {
        QTest::addColumn<int>("regType");
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("length");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("status");
        QTest::newRow("8 coils") << 0 << 0 << 8
                                 << QByteArray("00 00 00 00 00 08 01 0f 00 00 00 08 01 05")
                                 << "Coil 00001... - Write ";
        QTest::newRow("9 coils") << 0 << 0 << 9
                                 << QByteArray("00 00 00 00 00 09 01 0f 00 00 00 09 02 05 01")
                                 << "Coil 00001... - Write ";
        QTest::newRow("one register")
            << 3 << 0 << 1 << QByteArray("00 00 00 00 00 09 01 10 00 00 00 01 02 00 07")
            << "Register 40001 - Write 7";
        QTest::newRow("floats, L = 3")
            << 3 << 7 << 3 << QByteArray("00 00 00 00 00 0d 01 10 00 00 00 03 06 3f 80 00 00 40 00")
            << "Register 40001... - Write 16256";
    }
    void WriteAllSendsTheWholeView() {
        QFETCH(int, regType);
        QFETCH(int, format);
        QFETCH(int, length);
        QFETCH(QByteArray, frame);
        QFETCH(QString, status);
        CaptureServer slave;
        Window w;
        MasterTo(w, slave);
        RegisterStore& store = w.form->Store();
        store.SetBit(T::CoilTable, 1, 0, true);
        store.SetBit(T::CoilTable, 1, 2, true);
        store.SetBit(T::CoilTable, 1, 8, true);
        store.SetReg(T::HoldingRegTable, 1, 1, format == 7 ? 0x3F80 : 7);
        store.SetReg(T::HoldingRegTable, 1, 3, 0x4000);
        store.SetReg(T::HoldingRegTable, 1, 4, 0x1234); // outside a 3-register view
        w.SetView(1, length, regType, format);
        QTest::mouseClick(w.Button("CmdMasterWrite"), Qt::LeftButton);
        QCOMPARE(Request(slave, frame.count(' ') + 1), frame);
        QCOMPARE(w.Status(), status);
    }

    // --- Navigation ----------------------------------------------------------------------------

    void BlocksStopAtTheEnds() {
        // From 1 with length 100, Next gives 101. Next clamps at 65536 and stays there. Prev from
        // 50 clamps at 1 and then disables itself, and no messages appear on the way.
        Window w;
        auto* start = w.Get<QLineEdit>("TxtStartReg");
        w.SetView(1, 100, RegTypeHoldingRegs);
        QTest::mouseClick(w.Button("CmdNextBlock"), Qt::LeftButton);
        QCOMPARE(start->text(), QString("101"));
        start->setText("65500");
        QTest::mouseClick(w.Button("CmdNextBlock"), Qt::LeftButton);
        QCOMPARE(start->text(), QString("65536"));
        w.form->CmdNextBlockClick();
        QCOMPARE(start->text(), QString("65536"));
        start->setText("50");
        QTest::mouseClick(w.Button("CmdPrevBlock"), Qt::LeftButton);
        QCOMPARE(start->text(), QString("1"));
        QVERIFY(!w.Button("CmdPrevBlock")->isEnabled());
        QVERIFY(w.messages.isEmpty());
    }

    // The page arrays are indexed by page number: saving on page 3 fills index 3 and moves to page
    // 4, which shows its own view. Prev brings back 200. Paging stops at 20, and saving on page 20
    // stays there.
    void PagesKeepViewsAndStopAtTheEnds() {
        Window w;
        auto* page = w.Get<QLineEdit>("TxtPage");
        QTest::mouseClick(w.Button("CmdPrevPage"), Qt::LeftButton);
        QCOMPARE(page->text(), QString("1"));
        w.form->CmdNextPageClick();
        w.form->CmdNextPageClick();
        QCOMPARE(page->text(), QString("3"));
        w.SetView(200, 50, RegTypeInputRegs, 2);
        QTest::mouseClick(w.Button("CmdSavePage"), Qt::LeftButton);
        QCOMPARE(page->text(), QString("4"));
        QCOMPARE(w.form->App().PageStart[3], 200);
        QCOMPARE(w.form->App().PageLen[3], 50);
        QCOMPARE(w.form->App().PageRegType[3], 2);
        QCOMPARE(w.form->App().PageReadType[3], 2);
        QCOMPARE(w.Get<QLineEdit>("TxtStartReg")->text(), QString("1")); // page 4's view
        w.form->CmdPrevPageClick();
        QCOMPARE(w.Get<QLineEdit>("TxtStartReg")->text(), QString("200"));
        QCOMPARE(w.Get<QComboBox>("ComboRegType")->currentIndex(), 2);
        for (int i = 0; i < 25; ++i) {
            w.form->CmdNextPageClick();
        }
        QCOMPARE(page->text(), QString("20"));
        w.form->CmdSavePageClick();
        QCOMPARE(page->text(), QString("20"));
    }

    // Page 2's address index 2 selects combo entry 2 and slot 3, whose address is set to 33. The
    // grid then shows slot 3's store, and the poll carries that unit identifier.
    void PageWithAnAddressIndexSelectsItsSlot() {
        CaptureServer slave;
        Window w;
        MasterTo(w, slave);
        w.form->App().SlaveAddresses[3] = 33;
        w.form->App().PageAddrIndex[2] = 2;
        w.form->CmdNextPageClick();
        QCOMPARE(w.form->App().CurrentSlot, 3);
        QCOMPARE(w.Get<QComboBox>("CboAddr")->currentIndex(), 2);
        w.form->Store().SetReg(T::HoldingRegTable, 3, 1, 4242);
        w.form->DisplayRegs();
        QCOMPARE(w.Cell(1, 1), QString("4242"));
        w.form->App().PollingActive = true;
        // Called directly with polling active, so there is no wait for the hour-long period.
        w.form->Timer1Timer();
        const QByteArray request = Request(slave, 12);
        // Byte 6 of the hex text starts at character 18, three characters per byte; 0x21 is 33.
        QCOMPARE(request.mid(18, 2), QByteArray("21")); // unit identifier 33
    }
};

} // namespace tarrabel

// Creates the application the window needs and runs every private slot as a test.
QTEST_MAIN(tarrabel::GridTest)
#include "GridTest.moc"
