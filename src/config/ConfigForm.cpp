/*
 * Builds the configuration dialog's controls at fixed positions and ties them to the main form's
 * AppState. The protocol and role buttons and the two option boxes write AppState as soon as they
 * are clicked; the other boxes are parsed and copied in only when OK is pressed. The constructor
 * and each show() refill every box from AppState and list the ports present. OK closes the current
 * port, parses the boxes in a fixed order, stops with an error at the first one that holds no
 * integer, and then has the main form and its links apply the settings before hiding.
 */
#include "config/ConfigForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

#include "app/LinkController.h"
#include "app/MainForm.h"
#include "toolkit/LocalAddress.h"
#include "toolkit/WholeNumber.h"
#include "transport/PortNames.h"

namespace tarrabel {

namespace {

// Each helper creates a child owned by `parent` at a fixed position and size.
QLabel* Label(QWidget* parent, const QString& text, int x, int y, int width = 120) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(x, y, width, 18);
    return label;
}

QLineEdit* Edit(QWidget* parent, const char* name, const QString& accessibleName, int x, int y,
                int width) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setAccessibleName(accessibleName);
    edit->setGeometry(x, y, width, 21);
    return edit;
}

QComboBox* Combo(QWidget* parent, const char* name, const QString& accessibleName,
                 const QStringList& items, int x, int y) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setAccessibleName(accessibleName);
    combo->setEditable(true); // pick an item or type any text
    combo->addItems(items);
    combo->setMaxVisibleItems(10);
    combo->setGeometry(x, y, 90, 21);
    return combo;
}

QRadioButton* Radio(QWidget* parent, const char* name, const QString& caption, int x, int y) {
    auto* radio = new QRadioButton(caption, parent);
    radio->setObjectName(name);
    radio->setAccessibleName(caption);
    radio->setGeometry(x, y, 110, 20);
    return radio;
}

} // namespace

TConfigForm::TConfigForm(TMainForm& main, QWidget* parent) : QDialog(parent), main_(main) {
    // The default sink shows a critical message box titled Tarrabel; SetMessageSink can replace
    // it.
    showError_ = [this](const QString& text) {
        QMessageBox::critical(this, QStringLiteral("Tarrabel"), text);
    };
    // BuildControls connects the handlers, so checking a protocol or role button below runs
    // OptProtocolClick or OptModeClick, which write the same values back into AppState; choosing
    // TCP also rewrites the address boxes, which FillBoxes then overwrites.
    BuildControls();
    // FormCreate
    SetControlEnables(main_.App().Protocol);
    PopulateSerialCBO();
    (main_.App().MasterMode ? OptMaster : OptSlave)->setChecked(true);
    FillBoxes();
}

void TConfigForm::BuildControls() {
    setObjectName("ConfigForm");
    setWindowTitle("Configuration");
    setModal(false);
    setFixedSize(640, 456);
    QFont small = font();
    small.setPointSize(8);
    setFont(small);

    auto* mode = new QGroupBox("Master/Slave", this);
    mode->setGeometry(8, 8, 137, 353);
    OptMaster = Radio(mode, "OptMaster", "Master", 12, 24);
    OptSlave = Radio(mode, "OptSlave", "Slave", 12, 48);
    Label(mode, "Poll ing Period (ms)", 12, 84);
    TxtPollTime = Edit(mode, "TxtPollTime", "Poll ing Period (ms)", 12, 104, 100);
    Label(mode, "(100 to 30,000 ms)", 12, 128);
    Label(mode, "Response Time mSec", 12, 164);
    TxtResponseTime = Edit(mode, "TxtResponseTime", "Response Time mSec", 12, 184, 100);
    Label(mode, "(10 to 5,000 ms)", 12, 208);

    auto* comms = new QGroupBox("Communications Mode", this);
    comms->setGeometry(153, 8, 233, 353);
    OptASCII = Radio(comms, "OptASCII", "ASCII", 12, 24);
    OptRTU = Radio(comms, "OptRTU", "Binary/RTU", 12, 46);
    labPort = Label(comms, "Com Port", 12, 74, 80);
    ComboPort = Combo(comms, "ComboPort", "Com Port", {}, 100, 72);
    labDevice = Label(comms, "", 100, 95, 125);
    labDevice->setObjectName("labDevice");
    labBaud = Label(comms, "BaudRate", 12, 118, 80);
    ComboBaud =
        Combo(comms, "ComboBaud", "BaudRate",
              {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"}, 100, 116);
    labData = Label(comms, "Data Bits", 12, 144, 80);
    ComboData = Combo(comms, "ComboData", "Data Bits", {"7", "8"}, 100, 142);
    labParity = Label(comms, "Parity", 12, 170, 80);
    ComboParity = Combo(comms, "ComboParity", "Parity", {"N", "E", "O"}, 100, 168);
    labStop = Label(comms, "Stop Bits", 12, 196, 80);
    ComboStop = Combo(comms, "ComboStop", "Stop Bits", {"1", "2"}, 100, 194);
    OptTCP = Radio(comms, "OptTCP", "TCP/IP", 12, 232);
    labIPAddress = Label(comms, "IP Address", 12, 260, 80);
    TxtIPAddress = Edit(comms, "TxtIPAddress", "IP Address", 100, 258, 120);
    labIPPort = Label(comms, "Port", 12, 288, 80);
    TxtIPPort = Edit(comms, "TxtIPPort", "Port", 100, 286, 60);

    auto* modbus = new QGroupBox("Modbus", this);
    modbus->setGeometry(394, 8, 238, 353);
    Label(modbus, "Address", 12, 20);
    // The boxes sit in TxtAddr[1..5], 26 pixels apart; TxtAddr[0] stays null.
    for (int i = 1; i <= 5; ++i) {
        const QByteArray name = "TxtAddr" + QByteArray::number(i);
        TxtAddr[i] =
            Edit(modbus, name.constData(), QString("Address %1").arg(i), 12, 40 + (i - 1) * 26, 60);
        Label(modbus, "(0 to 255)", 80, 42 + (i - 1) * 26);
    }
    Label(modbus, "Options", 12, 176);
    ChkSingleReg = new QCheckBox("Use Function 6 For Single Registers", modbus);
    ChkSingleReg->setObjectName("ChkSingleReg");
    ChkSingleReg->setAccessibleName(ChkSingleReg->text());
    ChkSingleReg->setGeometry(12, 196, 220, 20);
    Label(modbus,
          "Use Modbus function 6 (Write\nSingle Register) instead of function\n16 (Write "
          "Multiple Registers) for\nsingle registers.",
          30, 216, 200)
        ->setFixedHeight(60);
    ChkBroardcastToFirst = new QCheckBox("Broardcast Frames go to First Slave", modbus);
    ChkBroardcastToFirst->setObjectName("ChkBroardcastToFirst");
    ChkBroardcastToFirst->setAccessibleName(ChkBroardcastToFirst->text());
    ChkBroardcastToFirst->setGeometry(12, 284, 220, 20);
    Label(modbus, "Have the first slave respond to\ncommands sent to slave address 0.", 30, 304,
          200)
        ->setFixedHeight(32);

    CmdExit = new QPushButton("OK", this);
    CmdExit->setObjectName("CmdExit");
    CmdExit->setAccessibleName("OK");
    CmdExit->setGeometry(544, 380, 88, 27);
    CmdExit->setDefault(true);

    // Runs before the connections below, so setting the check boxes here does not write back into
    // AppState.
    ShowOptions();
    // The options change as soon as their boxes are clicked, without OK.
    connect(ChkSingleReg, &QCheckBox::toggled, this,
            [this](bool on) { main_.App().UseFunction6 = on; });
    connect(ChkBroardcastToFirst, &QCheckBox::toggled, this,
            [this](bool on) { main_.App().BroadcastToFirst = on; });
    // Each radio reports both losing and gaining the check; only the one that becomes checked
    // acts.
    connect(OptASCII, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            OptProtocolClick(ProtocolAscii);
        }
    });
    connect(OptRTU, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            OptProtocolClick(ProtocolRtu);
        }
    });
    connect(OptTCP, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            OptProtocolClick(ProtocolTcp);
        }
    });
    connect(OptMaster, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            OptModeClick(true);
        }
    });
    connect(OptSlave, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            OptModeClick(false);
        }
    });
    connect(ComboPort, &QComboBox::currentTextChanged, this, [this] { ShowPortDevice(); });
    connect(CmdExit, &QPushButton::clicked, this, &TConfigForm::CmdExitClick);
}

void TConfigForm::ShowOptions() {
    ChkSingleReg->setChecked(main_.App().UseFunction6);
    ChkBroardcastToFirst->setChecked(main_.App().BroadcastToFirst);
}

// Text that is not an integer clears the device label.
void TConfigForm::ShowPortDevice() {
    const auto n = WholeNumber(ComboPort->currentText().trimmed().toStdString());
    const std::string device = n ? PortDevice(*n) : std::string();
    labDevice->setText(QString::fromStdString(device));
    labDevice->setAccessibleName(QString::fromStdString(device));
}

// Copies every setting from AppState into its box; the combo boxes are editable, so their edit
// text is set even when it matches no item.
void TConfigForm::FillBoxes() {
    const AppState& app = main_.App();
    TxtPollTime->setText(QString::number(app.PollPeriodMs));
    TxtResponseTime->setText(QString::number(app.ResponseTimeMs));
    for (int i = 1; i <= 5; ++i) {
        TxtAddr[i]->setText(QString::number(app.SlaveAddresses[i]));
    }
    ComboPort->setEditText(QString::number(app.ComPort));
    TxtIPPort->setText(QString::number(app.IpPort));
    TxtIPAddress->setText(QString::fromStdString(app.IpAddress));
    ComboBaud->setEditText(QString::number(app.BaudRate));
    ComboData->setEditText(QString::number(app.DataBits));
    ComboParity->setEditText(QString::fromStdString(app.Parity));
    ComboStop->setEditText(QString::number(app.StopBits));
    ShowPortDevice();
}

void TConfigForm::FormShow() {
    // Same order as the constructor: radios first, then FillBoxes, because checking a radio can
    // rewrite the address boxes.
    SetControlEnables(main_.App().Protocol);
    PopulateSerialCBO();
    (main_.App().MasterMode ? OptMaster : OptSlave)->setChecked(true);
    // Every box shows the settings as they are now: after loading a file, OK must not put the
    // old serial settings back.
    FillBoxes();
    ShowOptions();
}

void TConfigForm::showEvent(QShowEvent* event) {
    // Spontaneous shows come from the window system, such as restoring a minimized window; only a
    // show() call refreshes the boxes, so edits in progress survive those.
    if (!event->spontaneous()) {
        FormShow();
    }
    QDialog::showEvent(event);
}

void TConfigForm::PopulateSerialCBO() {
    // Clearing the list also clears the port text; both callers refill it with FillBoxes
    // afterwards.
    ComboPort->clear();
    for (int n : PortsPresent()) {
        ComboPort->addItem(QString::number(n));
    }
}

void TConfigForm::SetControlEnables(int protocol) {
    // An unknown protocol returns before any control changes. Serial controls are enabled only for
    // ASCII and RTU, the IP address only for a TCP master, and a TCP slave shows the local address
    // there instead. The IP port box is never disabled here.
    const bool serial = protocol == ProtocolAscii || protocol == ProtocolRtu;
    if (protocol == ProtocolAscii) {
        OptASCII->setChecked(true);
    } else if (protocol == ProtocolRtu) {
        OptRTU->setChecked(true);
    } else if (protocol == ProtocolTcp) {
        OptTCP->setChecked(true);
    } else {
        return;
    }
    for (QWidget* w :
         std::initializer_list<QWidget*>{labPort, ComboPort, labDevice, labBaud, ComboBaud, labData,
                                         ComboData, labParity, ComboParity, labStop, ComboStop}) {
        w->setEnabled(serial);
    }
    const bool address = protocol == ProtocolTcp && main_.App().MasterMode;
    labIPAddress->setEnabled(address);
    TxtIPAddress->setEnabled(address);
    if (protocol == ProtocolTcp && !main_.App().MasterMode) {
        TxtIPAddress->setText(QString::fromStdString(LocalIP()));
    }
}

void TConfigForm::OptProtocolClick(int protocol) {
    // The protocol takes effect in AppState at once, before OK.
    main_.App().Protocol = protocol;
    SetControlEnables(protocol);
    // Switching to TCP shifts the addresses down one box, drops the fifth and puts 255 first:
    // 1,2,3,4,5 becomes 255,1,2,3,4. Nothing moves if the first box already reads 255.
    if (protocol == ProtocolTcp) {
        if (TxtAddr[1]->text() != "255") {
            for (int i = 5; i > 1; --i) {
                TxtAddr[i]->setText(TxtAddr[i - 1]->text());
            }
            TxtAddr[1]->setText("255");
        }
        return;
    }
    // Leaving TCP undoes the shift when the first box reads 255, filling the fifth with the old
    // fifth value plus one: 255,1,2,3,4 becomes 1,2,3,4,5. A sum outside 1..255 puts 5 there.
    if (TxtAddr[1]->text() == "255") {
        const QString last = TxtAddr[5]->text();
        for (int i = 1; i < 5; ++i) {
            TxtAddr[i]->setText(TxtAddr[i + 1]->text());
        }
        const auto value = WholeNumber(last.trimmed().toStdString());
        // If the last address is not an integer the boxes stay shifted, the fifth keeps its text
        // and an error is shown.
        if (!value) {
            TxtAddr[5]->setText(last);
            showError_(QString("'%1' is not a valid integer value").arg(last));
            return;
        }
        const int next = *value + 1;
        TxtAddr[5]->setText(next >= 1 && next <= 255 ? QString::number(next) : QString("5"));
    }
}

void TConfigForm::OptModeClick(bool master) {
    // The main form updates its buttons before MasterMode changes, and the IP address box follows
    // the role only while TCP is chosen.
    main_.ButtonControl(master);
    if (OptTCP->isChecked()) {
        labIPAddress->setEnabled(master);
        TxtIPAddress->setEnabled(master);
        if (!master) {
            TxtIPAddress->setText(QString::fromStdString(LocalIP()));
        }
    }
    main_.App().MasterMode = master;
}

void TConfigForm::CmdExitClick() {
    AppState& app = main_.App();
    // Parses trimmed text; on failure it shows an error and the caller returns, leaving the dialog
    // open with every setting parsed before it already stored.
    auto number = [this](const QString& text, int& out) {
        const auto value = WholeNumber(text.trimmed().toStdString());
        if (!value) {
            showError_(QString("'%1' is not a valid integer value").arg(text));
            return false;
        }
        out = *value;
        return true;
    };
    // The port is closed under its current number, before ComPort can change below.
    main_.Links().CloseComm(app.ComPort);
    app.Protocol = OptASCII->isChecked() ? ProtocolAscii
                   : OptRTU->isChecked() ? ProtocolRtu
                                         : ProtocolTcp;
    int port = 0;
    int response = 0;
    int baud = 0;
    int poll = 0;
    // A port outside kFirstPortNumber..kLastPortNumber is accepted as an integer but leaves
    // ComPort unchanged; baud rate and stop bits are stored with no range check.
    if (!number(ComboPort->currentText(), port)) {
        return;
    }
    if (port >= kFirstPortNumber && port <= kLastPortNumber) {
        app.ComPort = port;
    }
    // The response time is parsed here but stored only after the poll period; each is kept only
    // within its shown range, 10..5000 and 100..30000 ms.
    if (!number(TxtResponseTime->text(), response) || !number(ComboBaud->currentText(), baud)) {
        return;
    }
    app.BaudRate = baud;
    if (!number(TxtPollTime->text(), poll)) {
        return;
    }
    if (poll >= 100 && poll <= 30000) {
        app.PollPeriodMs = poll;
    }
    if (response >= 10 && response <= 5000) {
        app.ResponseTimeMs = response;
    }
    // Data bits and parity are taken only for the exact item texts, case included; other text
    // leaves the old value.
    if (ComboData->currentText() == "7" || ComboData->currentText() == "8") {
        app.DataBits = ComboData->currentText().toInt();
    }
    const QString parity = ComboParity->currentText();
    if (parity == "N" || parity == "E" || parity == "O") {
        app.Parity = parity.toStdString();
    }
    // A bad address stops the loop with earlier addresses already stored and the address list not
    // refilled; an address outside 0..255 is skipped.
    for (int i = 1; i <= 5; ++i) {
        int address = 0;
        if (!number(TxtAddr[i]->text(), address)) {
            return;
        }
        if (address >= 0 && address <= 255) {
            app.SlaveAddresses[i] = address;
        }
    }
    main_.RefillAddressList();
    int stop = 0;
    if (!number(ComboStop->currentText(), stop)) {
        return;
    }
    app.StopBits = stop;
    int ipPort = 0;
    if (!number(TxtIPPort->text(), ipPort)) {
        return;
    }
    // An IP port outside 1..65535 becomes 502. The IP address is the typed one for a master and
    // the local address for a slave; MasterMode already follows the role buttons through
    // OptModeClick.
    app.IpPort = ipPort >= 1 && ipPort <= 65535 ? ipPort : 502;
    app.IpAddress = app.MasterMode ? TxtIPAddress->text().toStdString() : LocalIP();
    // The links and poll period are applied before the role is confirmed from the buttons, the
    // buttons updated and, for a slave, the port activated; the displays are refreshed last.
    main_.Links().ApplySettings();
    main_.ApplyPollPeriod();
    app.MasterMode = OptMaster->isChecked();
    main_.ButtonControl(app.MasterMode);
    if (!app.MasterMode) {
        main_.Links().PortActivate();
    }
    main_.ModeDisplay();
    main_.DisplayRegs();
    hide();
}

} // namespace tarrabel
