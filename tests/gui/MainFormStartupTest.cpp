/*
 * Checks the main form right after construction, plus a few of its behaviours: captions and
 * defaults, the AppState start values, the grid layout, status-line formatting, correction of
 * input boxes, accessible names and the menus. Each test builds its own TMainForm and finds
 * controls by object name through Find, which aborts the run on a missing name instead of
 * returning null.
 */
#include <QAccessible>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "app/MainForm.h"
#include "app/StatusText.h"
#include "view/RegisterGridModel.h"
#include "view/RegisterStore.h"

namespace tarrabel {

class MainFormStartupTest : public QObject {
    Q_OBJECT

    template <typename T> T* Find(TMainForm& form, const char* name) {
        T* widget = form.findChild<T*>(name);
        if (!widget) {
            qFatal("no control %s", name);
        }
        return widget;
    }
    // Takes the column before the row, the reverse of index(row, column). Cell(form, 5, 1) is
    // column 5, row 1.
    static QString Cell(TMainForm& form, int column, int row) {
        return form.Grid().index(row, column).data().toString();
    }

private slots:
    void StartsWithEveryStartUpValue() {
        TMainForm form;
        QCOMPARE(form.windowTitle(), QString("Brindlemark - Tarrabel Version 1.61"));
        // The client area has a fixed size, and the maximize button is absent.
        QCOMPARE(form.centralWidget()->size(), QSize(634, 535));
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(Find<QLineEdit>(form, "TxtStatus")->text(), QString());
        QCOMPARE(Find<QLineEdit>(form, "TxtRTUMode")->text(), QString("Master - Binary"));
        auto* port = Find<QLineEdit>(form, "TxtPort");
        QCOMPARE(port->text(), QString("InActive"));
        // The inactive port indicator is shown red through its style sheet.
        QVERIFY(port->styleSheet().contains("red"));
        QCOMPARE(Find<QLineEdit>(form, "TxtStartReg")->text(), QString("0001"));
        QCOMPARE(Find<QLineEdit>(form, "TxtLength")->text(), QString("100"));
        QCOMPARE(Find<QComboBox>(form, "ComboRegType")->currentText(),
                 QString("Holding Registers 4xxxx"));
        QCOMPARE(Find<QComboBox>(form, "ComboReadType")->currentText(),
                 QString("Unsigned Integers"));
        QCOMPARE(Find<QComboBox>(form, "ComboReadType")->count(), 9);
        QCOMPARE(Find<QLineEdit>(form, "TxtPage")->text(), QString("1"));
        QCOMPARE(Find<QPushButton>(form, "CmdPoll")->text(), QString("Start Polling"));
        QCOMPARE(Find<QPushButton>(form, "CmdPoll")->toolTip(),
                 QString("Begin continiously polling the slave"));
        QCOMPARE(Find<QPushButton>(form, "CmdMasterRead")->text(), QString("Read"));
        QCOMPARE(Find<QPushButton>(form, "CmdMasterWrite")->text(), QString("Write All"));
        QCOMPARE(Find<QPushButton>(form, "CmdSingleWrite")->text(), QString("Write to Register 1"));
        for (const char* name : {"CmdPoll", "CmdMasterRead", "CmdMasterWrite", "CmdSingleWrite"}) {
            QVERIFY2(Find<QPushButton>(form, name)->isEnabled(), name);
        }
        QCOMPARE(Find<QPushButton>(form, "CmdNextBlock")->text(), QString("Next 100"));
        QCOMPARE(Find<QPushButton>(form, "CmdPrevBlock")->text(), QString("Previous 100"));
        // Previous 100 starts disabled, while the four command buttons above start enabled.
        QVERIFY(!Find<QPushButton>(form, "CmdPrevBlock")->isEnabled());
        QCOMPARE(Find<QGroupBox>(form, "GroupViews")->title(), QString("Views"));
        QCOMPARE(Find<QGroupBox>(form, "GroupNavigation")->title(), QString("Navigation"));

        const AppState& app = form.App();
        QCOMPARE(app.PollCount, 0);
        QCOMPARE(app.PollPeriodMs, 1000);
        QCOMPARE(app.ResponseTimeMs, 400);
        QCOMPARE(app.CurrentSlot, 1);
        QCOMPARE(app.Protocol, static_cast<int>(ProtocolRtu));
        QVERIFY(app.MasterMode);
        QVERIFY(!app.PollingActive);
        QVERIFY(!app.SerialActive);
        // The page arrays are indexed from 1 to kPages, and each page starts at register 1 with
        // length 100.
        for (int page = 1; page <= kPages; ++page) {
            QCOMPARE(app.PageStart[page], 1);
            QCOMPARE(app.PageLen[page], 100);
            QCOMPARE(app.PageRegType[page], 3);
            QCOMPARE(app.PageReadType[page], 0);
            QCOMPARE(app.PageAddrIndex[page], 0);
        }
        // Slave 5, register 65536 is the top of the start-register range that the start box clamps
        // to, and it starts at zero.
        QCOMPARE(form.Store().GetReg(RegisterStore::HoldingRegTable, 5, 65536), 0);
    }

    void AddressListHasFiveAddressesAndEdit() {
        TMainForm form;
        auto* addresses = Find<QComboBox>(form, "CboAddr");
        // Five addresses plus the Edit... entry.
        QCOMPARE(addresses->count(), 6);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(addresses->itemText(i), QString::number(i + 1));
            QCOMPARE(form.App().SlaveAddresses[i + 1], i + 1);
        }
        QCOMPARE(addresses->itemText(5), QString("Edit..."));
        QCOMPARE(addresses->currentIndex(), 0);
        // Index 2 is the third entry, so CurrentSlot and SlaveAddress both become 3.
        addresses->setCurrentIndex(2);
        QCOMPARE(form.App().CurrentSlot, 3);
        QCOMPARE(form.App().SlaveAddress, 3);
        // Choosing Edit... puts the selection back on index 0, so CurrentSlot returns to 1.
        addresses->setCurrentIndex(5); // "Edit..." comes back to the first address
        QCOMPARE(addresses->currentIndex(), 0);
        QCOMPARE(form.App().CurrentSlot, 1);
    }

    void GridShowsHeadersAndZeroValues() {
        TMainForm form;
        // 21 rows are one header row plus 20 registers. 6 columns are the label column plus 5
        // register columns. With start 1, column k begins at 1+20(k-1), giving 1, 21, 41, 61 and
        // 81.
        QCOMPARE(form.Grid().rowCount(), 21);
        QCOMPARE(form.Grid().columnCount(), 6);
        QCOMPARE(Cell(form, 0, 0), QString("REGISTER"));
        const QString headers[] = {"1", "21", "41", "61", "81"};
        for (int k = 1; k <= 5; ++k) {
            QCOMPARE(Cell(form, k, 0), headers[k - 1]);
        }
        // Label rows show the offset within a column, +0 to +19.
        QCOMPARE(Cell(form, 0, 1), QString("+0"));
        QCOMPARE(Cell(form, 0, 20), QString("+19"));
        QCOMPARE(Cell(form, 1, 1), QString("0"));
        QCOMPARE(Cell(form, 5, 20), QString("0"));
        // The store changes without the grid noticing; DisplayRegs redraws it. Register 81 is
        // column 5, offset +0.
        form.Store().SetReg(RegisterStore::HoldingRegTable, 1, 81, 4242);
        form.DisplayRegs();
        QCOMPARE(Cell(form, 5, 1), QString("4242"));
        // Index 0 switches to coils. The header becomes COIL, the display-as choice is disabled
        // and RegType becomes 0.
        Find<QComboBox>(form, "ComboRegType")->setCurrentIndex(0);
        QCOMPARE(Cell(form, 0, 0), QString("COIL"));
        QVERIFY(!Find<QComboBox>(form, "ComboReadType")->isEnabled());
        QCOMPARE(form.App().RegType, 0);
    }

    void StatusLineAndModeIndicator() {
        TMainForm form;
        auto* status = Find<QLineEdit>(form, "TxtStatus");
        form.StatusDisplay(StatusDataOk, "Poll 12");
        // The status line is the prefix, a space, then the text for the code.
        QCOMPARE(status->text(), QString("Poll 12 Data OK"));
        form.StatusDisplay(130, "Poll 12");
        QCOMPARE(status->text(), QString("Poll 12 EC2 Illegal Data Address"));
        form.StatusDisplay(137, "Poll 13");
        // Code 137 under a new prefix leaves the previous line as it was.
        QCOMPARE(status->text(), QString("Poll 12 EC2 Illegal Data Address"));
        form.StatusDisplay(StatusDataOk, "Write - ");
        QCOMPARE(status->text(), QString("Write -  Data OK"));

        form.App().Protocol = ProtocolTcp;
        form.ModeDisplay();
        QCOMPARE(Find<QLineEdit>(form, "TxtRTUMode")->text(), QString("Master - TCP"));
        // In master mode, ModeDisplay keeps the status line; in slave mode it empties it.
        QCOMPARE(status->text(), QString("Write -  Data OK")); // master mode keeps the line
        form.App().MasterMode = false;
        form.App().Protocol = ProtocolAscii;
        form.ModeDisplay();
        QCOMPARE(Find<QLineEdit>(form, "TxtRTUMode")->text(), QString("Slave - ASCII"));
        QCOMPARE(status->text(), QString());
    }

    void ViewBoxesCorrectWithAMessage() {
        TMainForm form;
        QStringList messages;
        // Collects correction messages in a list, so the test can check their wording.
        form.SetMessageSink([&](const QString& m) { messages << m; });
        auto* start = Find<QLineEdit>(form, "TxtStartReg");
        // A start above 65536 is clamped to 65536 with a message.
        start->setText("70000");
        QCOMPARE(start->text(), QString("65536"));
        QVERIFY(messages.contains("Start register cannot be greater than 65536"));
        start->setText("");
        // An empty box reads as start register 1, and the text is left empty.
        QCOMPARE(form.StartRegister(), 1);
        QCOMPARE(start->text(), QString());
        messages.clear();
        // A length of zero becomes 1 with its own message.
        Find<QLineEdit>(form, "TxtLength")->setText("0");
        QCOMPARE(Find<QLineEdit>(form, "TxtLength")->text(), QString("1"));
        QVERIFY(messages.contains("Invalid input. Display length cannot be zero"));
    }

    void EveryControlHasAnAccessibleName() {
        TMainForm form;
        // Object name paired with the accessible name each control must carry.
        const std::pair<const char*, const char*> names[] = {
            {"TxtStartReg", "Start Register:"},
            {"TxtLength", "Display Length:"},
            {"ComboRegType", "Variable Type:"},
            {"ComboReadType", "Display As:"},
            {"TxtStatus", "Status:"},
            {"TxtPort", "Port:"},
            {"TxtRTUMode", "Mode:"},
            {"TxtPage", "Page:"},
            {"CboAddr", "Address:"},
            {"CmdMasterRead", "Read"},
            {"CmdNextPage", "Next Page"},
            {"CmdPrevPage", "Previous Page"},
            {"CmdSavePage", "Save Page"},
            {"CmdPoll", "Start Polling"},
        };
        for (const auto& [object, name] : names) {
            QWidget* widget = Find<QWidget>(form, object);
            QCOMPARE(widget->accessibleName(), QString(name));
        }
        // Value displays expose their text to assistive technology.
        form.SetStatusText("Poll 3 Data OK");
        QAccessibleInterface* status =
            QAccessible::queryAccessibleInterface(Find<QLineEdit>(form, "TxtStatus"));
        QVERIFY(status);
        QCOMPARE(status->text(QAccessible::Value), QString("Poll 3 Data OK"));
        QCOMPARE(status->text(QAccessible::Name), QString("Status:"));
    }

    void MenuHasItsEntries() {
        TMainForm form;
        QStringList titles;
        for (QAction* action : form.menuBar()->actions()) {
            titles << action->text();
        }
        QCOMPARE(titles, QStringList({"&File", "&Configure", "C&ommunications", "&Help"}));
        QStringList file;
        // Menu index 0 is File; index 2 is Communications.
        for (QAction* action : form.menuBar()->actions()[0]->menu()->actions()) {
            file << action->text();
        }
        QCOMPARE(file, QStringList({"&Load", "&Save", "E&xit"}));
        QStringList comms;
        for (QAction* action : form.menuBar()->actions()[2]->menu()->actions()) {
            comms << action->text();
        }
        QCOMPARE(comms, QStringList({"&Log", "&Monitor"}));
    }
};

} // namespace tarrabel

// QTEST_MAIN supplies main; the moc include serves the Q_OBJECT class declared here.
QTEST_MAIN(tarrabel::MainFormStartupTest)
#include "MainFormStartupTest.moc"
