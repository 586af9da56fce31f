/*
 * Runs the main window: it builds a fixed-size form around a register grid and keeps the AppState
 * and RegisterStore that the link controller, the slave and master engines and the write-back all
 * share. The window is the LinkHost the link reports to, so status text, the port indicator,
 * traffic logs and redraws after a receive all come back here. Timer1 sends one poll per poll
 * period, Timer2 checks every 100 ms whether a master response is late, and redrawTimer_ merges
 * slave-side redraws. Keys typed in the grid pass through eventFilter into Commit and then
 * WriteBack. Configuration files are read into copies, and only a complete read replaces the
 * working state.
 */
#include "app/MainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/LinkController.h"
#include "app/ReadChunking.h"
#include "app/StatusText.h"
#include "app/WriteBack.h"
#include "config/ConfigFile.h"
#include "config/ConfigForm.h"
#include "help/HelpSystem.h"
#include "master/MasterCode.h"
#include "monitors/CommsForm.h"
#include "monitors/CommsModbus.h"
#include "slave/SlaveCode.h"
#include "toolkit/LocalAddress.h"
#include "view/GridCellDelegate.h"
#include "view/RegisterGridModel.h"
#include "view/RegisterStore.h"
#include "view/ViewInputs.h"

namespace tarrabel {

namespace {

// The client area's fixed size in pixels, used both to size the central widget and to centre the
// window at start.
constexpr int kClientWidth = 634;
constexpr int kClientHeight = 535;

// A value display: read-only, on white, and readable as text by screen readers.
QLineEdit* MakeValueDisplay(QWidget* parent, const char* name, const QString& accessibleName) {
    auto* display = new QLineEdit(parent);
    display->setObjectName(name);
    display->setReadOnly(true);
    display->setFocusPolicy(Qt::ClickFocus); // skipped by the tab key
    display->setAccessibleName(accessibleName);
    display->setStyleSheet("QLineEdit { background: white; }");
    return display;
}

QLabel* MakeLabel(QWidget* parent, const QString& text, int x, int y, int width) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(x, y, width, 21);
    return label;
}

// An input with the label in front of it; screen readers know it by the label's text.
template <typename Input>
Input* MakeField(QWidget* parent, const char* name, const QString& label, int labelX, int x, int y,
                 int width) {
    // The label fills the gap up to the input, less 2 pixels: with labelX 8 and x 96 it is 86
    // pixels wide.
    MakeLabel(parent, label, labelX, y, x - labelX - 2);
    auto* input = new Input(parent);
    input->setObjectName(name);
    input->setAccessibleName(label);
    input->setGeometry(x, y, width, 21);
    return input;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int x, int y,
                        int width) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setAccessibleName(caption);
    button->setGeometry(x, y, width, 27);
    return button;
}

} // namespace

// The order matters: the controls and FormCreate's defaults must exist before the engines are
// made, the engines before AttachEngines and WriteBack, and all of them before ApplySettings opens
// the port.
TMainForm::TMainForm(Clock* clock, QWidget* parent)
    : QMainWindow(parent), store_(std::make_unique<RegisterStore>()),
      clock_(clock ? clock : &monotonicClock_) {
    // Every user message passes through this function object, so replacing it changes where all of
    // them go.
    showMessage_ = [this](const QString& text) {
        QMessageBox::information(this, QApplication::applicationName(), text);
    };
    // The controller gets this window as its LinkHost, so link status and traffic come back
    // through the overrides below.
    links_ = std::make_unique<LinkController>(app_, *this);
    BuildControls();
    BuildMenu();
    FormCreate();
    // The other modules come into being after the main window, as at program start.
    slave_ = std::make_unique<TSlave>(app_, *store_, *links_, *clock_, slaveStatus_);
    master_ = std::make_unique<TMaster>(app_, *store_, *links_, *clock_);
    links_->AttachEngines(master_.get(), slave_.get());
    // WriteBack needs the master, so it can only be made after it.
    writeBack_ = std::make_unique<WriteBack>(app_, *store_, *master_);
    configForm_ = new TConfigForm(*this, this);
    configForm_->setWindowFlag(Qt::Window); // a window of its own, not blocking this one
    commsForm_ = new TCommsForm(this);
    frmCommsModbus_ = new TFrmCommsModbus(this);
    help_ = std::make_unique<HelpSystem>(HelpSystem::DefaultFolder());
    // Used only for the help system's "not installed" warning.
    showWarning_ = [this](const QString& text) {
        QMessageBox::warning(this, QApplication::applicationName(), text);
    };
    // Each window is paired with its own help context, so F1 opens the topic of the window it was
    // pressed in.
    const std::pair<QWidget*, int> helpContexts[] = {
        {this, HelpSystem::MainWindowContext},
        {configForm_, HelpSystem::ConfigurationContext},
        {frmCommsModbus_, HelpSystem::MonitorContext},
        {commsForm_, HelpSystem::LogContext},
    };
    for (const auto& [window, context] : helpContexts) {
        auto* f1 = new QShortcut(QKeySequence::HelpContents, window);
        // WindowShortcut limits each F1 to the window it belongs to; without it the four shortcuts
        // would clash.
        f1->setContext(Qt::WindowShortcut);
        connect(f1, &QShortcut::activated, this, [this, c = context] { ShowHelpContext(c); });
    }
    // Returns the chosen path, or an empty string when the dialog is cancelled; Save1Click and
    // Load1Click do nothing on empty.
    chooseFile_ = [this](bool save) {
        if (save) {
            QFileDialog dialog(this, "Save Tarrabel Configuration File");
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setNameFilter("Configuration files (*.cfg)");
            dialog.setDefaultSuffix("cfg");
            // A suggested name; setDefaultSuffix adds ".cfg" when the user types a name without
            // one.
            dialog.selectFile("Tarrabel Settings.cfg");
            return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
        }
        return QFileDialog::getOpenFileName(this, QString(), QString(),
                                            "Configuration files (*.cfg)");
    };
    // The port opens with the settings the state holds and the window shows.
    links_->ApplySettings();
}

// The timers are children that the base class deletes only after the members, the engines among
// them, are gone; they are stopped first so neither timeout handler runs against a destroyed
// engine.
TMainForm::~TMainForm() {
    Timer1->stop();
    Timer2->stop();
}

void TMainForm::BuildControls() {
    setObjectName("MainForm");
    setWindowTitle("Brindlemark - Tarrabel Version 1.61");
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The fixed layout is drawn for a small dialog font, as on the desktop it was made for.
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    auto* client = new QWidget(this);
    client->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(client);
    // With the client fixed and this constraint, the window itself cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    TxtStartReg = MakeField<QLineEdit>(client, "TxtStartReg", "Start Register:", 8, 96, 9, 72);
    TxtLength = MakeField<QLineEdit>(client, "TxtLength", "Display Length:", 8, 96, 41, 72);
    ComboRegType = MakeField<QComboBox>(client, "ComboRegType", "Variable Type:", 176, 264, 9, 137);
    ComboReadType = MakeField<QComboBox>(client, "ComboReadType", "Display As:", 176, 264, 41, 137);

    MakeLabel(client, "Status:", 8, 73, 86);
    TxtStatus = MakeValueDisplay(client, "TxtStatus", "Status:");
    TxtStatus->setGeometry(96, 73, 305, 21);

    MakeLabel(client, "Port:", 410, 9, 34);
    TxtPort = MakeValueDisplay(client, "TxtPort", "Port:");
    TxtPort->setGeometry(444, 9, 88, 21);

    MakeLabel(client, "Mode:", 410, 41, 34);
    TxtRTUMode = MakeValueDisplay(client, "TxtRTUMode", "Mode:");
    TxtRTUMode->setGeometry(444, 41, 88, 21);

    CmdPoll = MakeButton(client, "CmdPoll", "Start Polling", 536, 6, 90);
    CmdPoll->setToolTip("Begin continiously polling the slave");
    CmdMasterRead = MakeButton(client, "CmdMasterRead", "Read", 536, 38, 90);
    CmdMasterWrite = MakeButton(client, "CmdMasterWrite", "Write All", 410, 70, 100);
    CmdSingleWrite = MakeButton(client, "CmdSingleWrite", "Write to Register 1", 514, 70, 112);
    // The default button also takes an Enter that no other control uses.
    CmdSingleWrite->setDefault(true);

    StringGrid1 = new QTableView(client);
    StringGrid1->setObjectName("StringGrid1");
    StringGrid1->setAccessibleName("Register values");
    StringGrid1->setGeometry(8, 104, 481, 425);
    gridModel_ = new RegisterGridModel(*store_, this);
    StringGrid1->setModel(gridModel_);
    // Both headers are hidden: row 0 and column 0 of the model serve as the grid's own headings,
    // which is why the selection starts at (1, 1) and Commit ignores row 0 and column 0.
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Typing over a cell starts an editor, so a value can be entered without double-clicking
    // first.
    StringGrid1->setEditTriggers(QAbstractItemView::AnyKeyPressed |
                                 QAbstractItemView::DoubleClicked |
                                 QAbstractItemView::EditKeyPressed);
    gridDelegate_ = new GridCellDelegate(this);
    StringGrid1->setItemDelegate(gridDelegate_);
    // The grid and every editor opened on it report their keys to eventFilter, which turns them
    // into commits.
    StringGrid1->installEventFilter(this);
    connect(gridDelegate_, &GridCellDelegate::EditorOpened, this, [this](QLineEdit* editor) {
        editor->installEventFilter(this);
        // The text before editing; Commit compares against it so that releasing a key without
        // changing anything writes nothing.
        editorBaseline_ = gridModel_->CellText(StringGrid1->currentIndex().column(),
                                               StringGrid1->currentIndex().row());
    });
    // One width per grid column, in pixels, matching the fixed layout.
    const int widths[kGridColumns] = {74, 80, 79, 85, 79, 73};
    for (int c = 0; c < kGridColumns; ++c) {
        StringGrid1->setColumnWidth(c, widths[c]);
    }
    for (int r = 0; r < kGridRows; ++r) {
        StringGrid1->setRowHeight(r, r == 5 ? 20 : 19);
    }

    GroupViews = new QGroupBox("Views", client);
    GroupViews->setObjectName("GroupViews");
    GroupViews->setGeometry(497, 104, 129, 200);
    MakeLabel(GroupViews, "Page:", 8, 20, 46);
    TxtPage = MakeValueDisplay(GroupViews, "TxtPage", "Page:");
    TxtPage->setGeometry(56, 20, 62, 21);
    MakeLabel(GroupViews, "Address:", 8, 48, 46);
    CboAddr = new QComboBox(GroupViews);
    CboAddr->setObjectName("CboAddr");
    CboAddr->setAccessibleName("Address:");
    CboAddr->setGeometry(56, 48, 62, 21);
    CmdNextPage = MakeButton(GroupViews, "CmdNextPage", "Next Page", 8, 84, 113);
    CmdPrevPage = MakeButton(GroupViews, "CmdPrevPage", "Previous Page", 8, 118, 113);
    CmdSavePage = MakeButton(GroupViews, "CmdSavePage", "Save Page", 8, 152, 113);

    GroupNavigation = new QGroupBox("Navigation", client);
    GroupNavigation->setObjectName("GroupNavigation");
    GroupNavigation->setGeometry(496, 432, 130, 97);
    CmdNextBlock = MakeButton(GroupNavigation, "CmdNextBlock", "Next Block", 8, 24, 114);
    CmdPrevBlock = MakeButton(GroupNavigation, "CmdPrevBlock", "Previous Block", 8, 58, 114);

    // Timer1's interval comes from ApplyPollPeriod, and Timer2's 100 ms sets how often a late
    // response is checked.
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer2 = new QTimer(this);
    Timer2->setObjectName("Timer2");
    Timer2->setInterval(100);
    redrawTimer_ = new QTimer(this);
    // Single-shot, so a burst of slave receives within 40 ms causes one status update and one
    // redraw instead of one per frame.
    redrawTimer_->setSingleShot(true);
    redrawTimer_->setInterval(40);
    connect(redrawTimer_, &QTimer::timeout, this, [this] {
        // A receive note is built into text only here, when the timer fires: with transaction 12
        // and function text F the line reads "Receive 12: F".
        if (pendingFunction_) {
            pendingSlaveStatus_ =
                "Receive " + std::to_string(pendingTransaction_) + ": " + pendingFunction_;
            pendingFunction_ = nullptr;
        }
        if (pendingSlaveStatus_) {
            // SetStatusText clears both pending values, so the moved-from optional does not
            // linger.
            const std::string text = std::move(*pendingSlaveStatus_);
            SetStatusText(text);
        }
        DisplayRegs();
    });
}

void TMainForm::BuildMenu() {
    // Each command keeps the name of its handler as its object name.
    auto command = [this](auto* menu, const char* text, const char* name,
                          void (TMainForm::*run)()) {
        QAction* action = menu->addAction(text);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, run);
    };
    QMenu* file = menuBar()->addMenu("&File");
    file->setObjectName("File1");
    command(file, "&Load", "Load1", &TMainForm::Load1Click);
    command(file, "&Save", "Save1", &TMainForm::Save1Click);
    command(file, "E&xit", "Exit1", &TMainForm::Exit1Click);
    command(menuBar(), "&Configure", "Configure1", &TMainForm::Configure1Click);
    QMenu* comms = menuBar()->addMenu("C&ommunications");
    comms->setObjectName("Communications1");
    command(comms, "&Log", "Monitor1", &TMainForm::Monitor1Click);
    command(comms, "&Monitor", "MnuModbus", &TMainForm::MnuModbusClick);
    command(menuBar(), "&Help", "Help1", &TMainForm::Help1Click);
}

void TMainForm::FormCreate() {
    // Defaults for a first start: master mode, RTU, slave address 1, a 1000 ms poll period and a
    // 400 ms response time.
    app_.SlaveAddress = 1;
    app_.CurrentSlot = 1;
    app_.PollPeriodMs = 1000;
    app_.PollCount = 0;
    app_.ResponseTimeMs = 400;
    // Must follow the PollPeriodMs assignment, since it reads that value into Timer1.
    ApplyPollPeriod();
    app_.PollingActive = false;
    CboAddr->clear();
    // Slots count from 1, and each slot starts with the same address as its number; the entry
    // after the last slot is "Edit...", at index kAddressSlots.
    for (int slot = 1; slot <= kAddressSlots; ++slot) {
        app_.SlaveAddresses[slot] = slot;
        CboAddr->addItem(QString::number(slot));
    }
    CboAddr->addItem("Edit...");
    CboAddr->setCurrentIndex(0);
    app_.ComPort = 1;
    app_.BaudRate = 9600;
    app_.DataBits = 8;
    app_.Parity = "N";
    app_.StopBits = 1;
    app_.MasterMode = true;
    app_.Protocol = ProtocolRtu;
    app_.IpPort = 502;
    app_.IpAddress = LocalIP();
    app_.SendPending = false;
    ModeDisplay();
    ShowPortActive(false);
    app_.SerialActive = false;
    TxtStartReg->setText("0001");
    app_.StartReg = 1;
    TxtLength->setText("100");
    app_.DisplayLen = 100;
    app_.RegType = RegTypeHoldingRegs;
    app_.ReadType = 0;
    app_.PageNo = 1;
    TxtPage->setText("1");
    // Pages count from 1, and every page starts out as the current view, so moving to any page
    // shows something valid.
    for (int page = 1; page <= kPages; ++page) {
        app_.PageStart[page] = app_.StartReg;
        app_.PageLen[page] = app_.DisplayLen;
        app_.PageRegType[page] = app_.RegType;
        app_.PageReadType[page] = app_.ReadType;
        app_.PageAddrIndex[page] = 0;
    }
    ComboRegType->clear();
    ComboRegType->addItems(
        {"Coils 0xxxx", "Status 1xxxx", "Input Registers 3xxxx", "Holding Registers 4xxxx"});
    // Index 3 is "Holding Registers 4xxxx", the type set in app_.RegType above.
    ComboRegType->setCurrentIndex(3);
    ComboReadType->clear();
    ComboReadType->addItems({"Unsigned Integers", "Signed Integers", "Hexadecimal Integers",
                             "Decimal Long", "Decimal Long Reverse", "Hexadecimal Long",
                             "Hexadecimal Long Reverse", "Floating Point",
                             "Floating Point Reverse"});
    ComboReadType->setCurrentIndex(0);
    store_->Clear();
    // Set before the currentChanged connection below, so StringGrid1SelectCell does not run yet.
    StringGrid1->setCurrentIndex(gridModel_->index(1, 1));
    DisplayRegs();

    // The handlers are connected once the lists are filled, so none runs half-way through.
    connect(TxtStartReg, &QLineEdit::textChanged, this, [this] {
        StartRegister();
        DisplayRegs();
    });
    connect(TxtLength, &QLineEdit::textChanged, this, [this] {
        DisplayLength();
        DisplayRegs();
    });
    connect(ComboRegType, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Only the four known types are stored; -1 from an emptied list leaves app_.RegType as it
        // was.
        if (index >= 0 && index <= 3) {
            app_.RegType = index;
        }
        DisplayRegs();
    });
    connect(ComboReadType, &QComboBox::currentIndexChanged, this, [this] { DisplayRegs(); });
    connect(CboAddr, &QComboBox::currentIndexChanged, this, &TMainForm::CboAddrChange);
    connect(StringGrid1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) {
                    StringGrid1SelectCell(current.column(), current.row());
                }
            });
    connect(CmdSingleWrite, &QPushButton::clicked, this, &TMainForm::CmdSingleWriteClick);
    connect(CmdMasterWrite, &QPushButton::clicked, this, &TMainForm::CmdMasterWriteClick);
    connect(CmdNextBlock, &QPushButton::clicked, this, &TMainForm::CmdNextBlockClick);
    connect(CmdPrevBlock, &QPushButton::clicked, this, &TMainForm::CmdPrevBlockClick);
    connect(CmdSavePage, &QPushButton::clicked, this, &TMainForm::CmdSavePageClick);
    connect(CmdNextPage, &QPushButton::clicked, this, &TMainForm::CmdNextPageClick);
    connect(CmdPrevPage, &QPushButton::clicked, this, &TMainForm::CmdPrevPageClick);
    connect(CmdPoll, &QPushButton::clicked, this, &TMainForm::CmdPollClick);
    connect(CmdMasterRead, &QPushButton::clicked, this, &TMainForm::CmdMasterReadClick);
    connect(Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &TMainForm::Timer2Timer);
    // Timer1 starts at the poll period, but sends only while polling is on in master mode.
    Timer1->start();
    Timer2->start();

    // Centred on the screen at start.
    if (const QScreen* screen = QApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Centres the client area; the frame makes the window slightly larger than kClientWidth by
        // kClientHeight.
        move(area.center() - QPoint(kClientWidth / 2, kClientHeight / 2));
    }
}

void TMainForm::ApplyPollPeriod() {
    // An interval of 0 would make the timer fire on every pass of the event loop, so at least 1 ms
    // is used.
    Timer1->setInterval(std::max(app_.PollPeriodMs, 1));
}

void TMainForm::CboAddrChange(int index) {
    // configForm_ is made only after FormCreate connects this handler, so the check covers any
    // change that arrives before it exists.
    if (index == kAddressSlots) { // "Edit..."
        if (configForm_) {
            Configure1Click();
        }
        // The return keeps this call from also running the slot lookup below with the "Edit..."
        // index.
        CboAddr->setCurrentIndex(0); // runs this handler again for item 0
        return;
    }
    // Index -1, from an emptied list, leaves CurrentSlot as it was, and the address is read again
    // from that slot.
    if (index >= 0 && index < kAddressSlots) {
        app_.CurrentSlot = index + 1;
    }
    app_.SlaveAddress = app_.SlaveAddresses[app_.CurrentSlot];
    DisplayRegs();
}

// --- Configuration -----------------------------------------------------------------------------

void TMainForm::Configure1Click() {
    configForm_->show();
    configForm_->raise();
    configForm_->activateWindow();
}

void TMainForm::Monitor1Click() {
    commsForm_->show();
    commsForm_->raise();
}

void TMainForm::MnuModbusClick() {
    frmCommsModbus_->show();
    frmCommsModbus_->raise();
}

void TMainForm::Help1Click() {
    // Help windows are shown only through this and ShowHelpContext, both of which warn when
    // HelpSystem reports NotInstalled.
    if (help_->ShowTopic("Introduction.html") == HelpSystem::NotInstalled) {
        showWarning_("HTML Help Does not appear to be installed");
    }
}

void TMainForm::ShowHelpContext(int context) {
    if (help_->ShowContext(context) == HelpSystem::NotInstalled) {
        showWarning_("HTML Help Does not appear to be installed");
    }
}

void TMainForm::SetHelpFolder(const QString& folder) {
    // Windows opened by the old help system are closed before it is replaced, so none is left
    // without an owner.
    help_->CloseAll();
    help_ = std::make_unique<HelpSystem>(folder);
}

void TMainForm::LogSent(ByteView frame) {
    // Both traffic windows get every frame, whether they are shown or not.
    frmCommsModbus_->LogSent(frame);
    commsForm_->LogSent(frame);
}

void TMainForm::LogReceived(ByteView bytes) {
    frmCommsModbus_->LogReceived(bytes);
    commsForm_->LogReceived(bytes);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // The help window and the traffic windows end with the main window.
    help_->CloseAll();
    // The other top-level windows are hidden so that none stays open after the main window closes.
    commsForm_->hide();
    frmCommsModbus_->hide();
    configForm_->hide();
    QMainWindow::closeEvent(event);
}

void TMainForm::RefillAddressList() {
    // Blocked so that clearing and refilling the list does not run CboAddrChange against a
    // half-filled list.
    const QSignalBlocker block(CboAddr);
    CboAddr->clear();
    for (int slot = 1; slot <= kAddressSlots; ++slot) {
        CboAddr->addItem(QString::number(app_.SlaveAddresses[slot]));
    }
    CboAddr->addItem("Edit...");
    // A page index outside the five addresses (only a file can hold one) means the first.
    const int index = app_.PageAddrIndex[app_.PageNo];
    CboAddr->setCurrentIndex(index >= 0 && index < kAddressSlots ? index : 0);
    // The slot is set from the list position just chosen and the address from that slot, as
    // CboAddrChange would do.
    app_.CurrentSlot = CboAddr->currentIndex() + 1;
    app_.SlaveAddress = app_.SlaveAddresses[app_.CurrentSlot];
}

void TMainForm::Save1Click() {
    const QString path = chooseFile_(true);
    if (!path.isEmpty()) {
        SaveConfigTo(path);
    }
}

void TMainForm::Load1Click() {
    const QString path = chooseFile_(false);
    if (!path.isEmpty()) {
        LoadConfigFrom(path);
    }
}

bool TMainForm::SaveConfigTo(const QString& path) {
    // The old file stays as it was until the new one is complete.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        showMessage_(QString("%1: %2").arg(path, file.errorString()));
        return false;
    }
    // WriteConfig reports false as soon as one write stores fewer bytes than it was given.
    const bool written = WriteConfig(app_, *store_, [&file](const char* data, std::size_t size) {
        return file.write(data, static_cast<qint64>(size)) == static_cast<qint64>(size);
    });
    if (!written || !file.commit()) {
        showMessage_(QString("%1: %2").arg(path, file.errorString()));
        file.cancelWriting();
        return false;
    }
    return true;
}

bool TMainForm::LoadConfigFrom(const QString& path) {
    // Binary mode keeps line endings as they are in the file; LineReader deals with them.
    std::ifstream in(std::filesystem::path(path.toStdString()), std::ios::binary);
    if (!in) {
        showMessage_(QString("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    // Everything is read into copies first: a bad line leaves the working set as it was.
    AppState loaded = app_;
    auto loadedStore = std::make_unique<RegisterStore>(*store_);
    LineReader lines(in);
    const std::optional<ConfigError> error = ReadConfig(lines, loaded, *loadedStore);
    // A read error is checked before the parse result, since a failed stream can also produce a
    // misleading ConfigError.
    if (lines.Failed()) {
        showMessage_(QString("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    if (error) {
        showMessage_(QString::fromStdString(error->Message()));
        return false;
    }
    // Copied back only after a clean read.
    app_ = loaded;
    *store_ = *loadedStore;

    // Apply: the address list, page 1, the poll timer, the link, the buttons, the display.
    app_.PageNo = 1;
    RefillAddressList();
    RestorePage(1);
    ApplyPollPeriod();
    // Closed first so that ApplySettings reopens the link with the loaded port, speed and framing.
    links_->CloseComm(app_.ComPort);
    links_->ApplySettings();
    ButtonControl(app_.MasterMode);
    // A slave must listen straight away, while a master brings the link up when it first sends.
    if (!app_.MasterMode) {
        links_->PortActivate();
    }
    // The configuration window shows the loaded values.
    configForm_->ShowOptions();
    ModeDisplay();
    DisplayRegs();
    return true;
}

// --- Status line and mode indicator ------------------------------------------------------------

void TMainForm::SetStatusText(const std::string& text) {
    // A text set now is newer than any pending slave status, so a later redrawTimer_ timeout must
    // not write the older one over it.
    pendingSlaveStatus_.reset(); // a text set now is newer than one waiting
    pendingFunction_ = nullptr;
    TxtStatus->setText(QString::fromStdString(text));
}

void TMainForm::SetStatusReason(const QString& reason) {
    TxtStatus->setToolTip(reason);
}

void TMainForm::StatusDisplay(int code, const std::string& prefix) {
    // StatusLineText builds the new line from the code, the prefix and the text shown now;
    // StatusRedrawsGrid decides whether the code also needs a redraw while polling is or is not
    // active.
    SetStatusText(StatusLineText(code, prefix, TxtStatus->text().toStdString()));
    if (StatusRedrawsGrid(code, app_.PollingActive)) {
        DisplayRegs();
    }
}

void TMainForm::ModeDisplay() {
    if (ModeClearsStatusLine(app_.MasterMode)) {
        TxtStatus->clear();
    }
    TxtRTUMode->setText(QString::fromStdString(ModeIndicatorText(app_.MasterMode, app_.Protocol)));
}

void TMainForm::ShowPortActive(bool active) {
    TxtPort->setText(active ? "Active" : "InActive");
    TxtPort->setStyleSheet(active ? "QLineEdit { background: white; color: green; }"
                                  : "QLineEdit { background: white; color: red; }");
}

// --- The view ----------------------------------------------------------------------------------

int TMainForm::StartRegister() {
    // Parses the field; a corrected text written back fires textChanged, which runs the handler
    // connected in FormCreate again with that text.
    const ViewInput input = StartRegisterInput(TxtStartReg->text().toStdString());
    if (input.correctedText) {
        TxtStartReg->setText(QString::fromStdString(*input.correctedText));
    }
    if (input.message) {
        showMessage_(QString::fromStdString(*input.message));
    }
    return input.value;
}

int TMainForm::DisplayLength() {
    const ViewInput input = DisplayLengthInput(TxtLength->text().toStdString());
    if (input.correctedText) {
        TxtLength->setText(QString::fromStdString(*input.correctedText));
    }
    if (input.message) {
        showMessage_(QString::fromStdString(*input.message));
    }
    return input.value;
}

void TMainForm::DisplayRegs() {
    // Both fields are parsed on every redraw, so any correction or message from them appears here
    // too.
    const int length = DisplayLength();
    const int start = StartRegister();
    GridView view;
    view.start = start;
    view.length = length;
    view.regType = ComboRegType->currentIndex();
    view.format = ComboReadType->currentIndex();
    view.slot = app_.CurrentSlot;
    view.decimalSeparator = DecimalSeparator();
    gridModel_->SetView(view);

    CmdNextBlock->setText(QString("Next %1").arg(length));
    CmdPrevBlock->setText(QString("Previous %1").arg(length));
    // 65536 is the last start register Next Block can reach, and 1 the first for Previous Block.
    CmdNextBlock->setEnabled(start != 65536);
    CmdPrevBlock->setEnabled(start != 1);
    // Coils and status bits have no number format, so the format list is disabled for them.
    ComboReadType->setEnabled(view.regType != RegTypeCoils && view.regType != RegTypeStatus);
    TxtPage->setText(QString::number(app_.PageNo));

    const QModelIndex current = StringGrid1->currentIndex();
    // A slave cannot write, so the button stays disabled but still names the last register
    // selected.
    if (!app_.MasterMode) {
        CmdSingleWrite->setEnabled(false);
        CmdSingleWrite->setText(QString("Write to Register %1").arg(selectedRegister_));
    } else if (current.isValid() && current.row() >= 1 && current.column() >= 1) {
        ApplyWriteButtonRule(current.column(), current.row(), start, length);
    }
}

void TMainForm::RedrawAfterReceive() {
    if (app_.MasterMode) {
        // In slave mode many masters may send, so redraws are merged through redrawTimer_.
        DisplayRegs(); // one response per request: the user sees it at once
    } else if (!redrawTimer_->isActive()) {
        redrawTimer_->start();
    }
}

void TMainForm::SlaveStatus::SetReceiveText(int transaction, const char* function) {
    // A receive note replaces any pending plain text; if several arrive before the timer fires,
    // the last one is shown.
    form_.pendingSlaveStatus_.reset();
    form_.pendingTransaction_ = transaction;
    form_.pendingFunction_ = function; // the function texts are constants
    if (!form_.redrawTimer_->isActive()) {
        form_.redrawTimer_->start();
    }
}

void TMainForm::SlaveStatus::SetStatusText(const std::string& text) {
    // Plain text replaces any pending receive note, the reverse of SetReceiveText.
    form_.pendingFunction_ = nullptr;
    form_.pendingSlaveStatus_ = text;
    if (!form_.redrawTimer_->isActive()) {
        form_.redrawTimer_->start();
    }
}

void TMainForm::ApplyWriteButtonRule(int k, int j, int start, int length) {
    // Each grid column holds 20 registers: with start 1, column 2, row 3 gives 1 + 20 + 2 = 23.
    selectedRegister_ = start + (k - 1) * 20 + (j - 1);
    const GridView& view = gridModel_->View();
    // Register types from input registers on, in formats from "Decimal Long" on, use two registers
    // per value.
    const bool pairs = view.regType >= RegTypeInputRegs && view.format >= 3;
    // With start 1 and length 100, column 5 row 20 is register 100 and valid; in a paired format,
    // row 20 is even, so it is the second half of a pair and the button reads "Invalid selection".
    const bool valid = selectedRegister_ <= start + length - 1 && selectedRegister_ <= 65536 &&
                       (!pairs || j % 2 == 1);
    CmdSingleWrite->setEnabled(valid);
    CmdSingleWrite->setText(valid ? QString("Write to Register %1").arg(selectedRegister_)
                                  : QString("Invalid selection"));
}

void TMainForm::StringGrid1SelectCell(int column, int row) {
    // Row 0 and column 0 are headings, not registers.
    if (column < 1 || row < 1) {
        return;
    }
    const int start = StartRegister();
    if (app_.MasterMode) {
        ApplyWriteButtonRule(column, row, start, DisplayLength());
    } else {
        selectedRegister_ = start + (column - 1) * 20 + (row - 1);
        CmdSingleWrite->setEnabled(false);
        CmdSingleWrite->setText(QString("Write to Register %1").arg(selectedRegister_));
    }
}

char TMainForm::DecimalSeparator() const {
    const QString point = QLocale().decimalPoint();
    // A locale whose decimal point is a single ASCII character, such as ',', uses it; any other
    // falls back to '.'.
    return point.size() == 1 && point[0].unicode() < 128 ? static_cast<char>(point[0].unicode())
                                                         : '.';
}

// --- Editing and write-back --------------------------------------------------------------------

void TMainForm::Commit(int /*key*/, bool send) {
    const QModelIndex current = StringGrid1->currentIndex();
    if (!current.isValid() || current.row() < 1 || current.column() < 1) {
        return;
    }
    const int column = current.column();
    const int row = current.row();
    // The editor's text counts only when the editor is open on the current cell; otherwise the
    // model's text is used.
    QLineEdit* editor = gridDelegate_->EditedCell() == current ? gridDelegate_->Editor() : nullptr;
    const QString text = editor ? editor->text() : gridModel_->CellText(column, row);
    // A key release alone stores only what the user changed: moving over cells rewrites nothing.
    if (!send && (!editor || text == editorBaseline_)) {
        return;
    }
    // Moving the baseline makes a second key release with the same text write nothing.
    editorBaseline_ = text;
    CellCommit cell;
    cell.column = column;
    cell.row = row;
    cell.length = DisplayLength();
    cell.start = StartRegister();
    cell.regType = ComboRegType->currentIndex();
    cell.format = ComboReadType->currentIndex();
    cell.addressIndex = CboAddr->currentIndex();
    cell.text = text.toStdString();
    cell.send = send;
    cell.decimalSeparator = DecimalSeparator();
    // WriteBack decides what is stored and sent; this window only shows the outcome it returns.
    ShowWriteOutcome(column, row, writeBack_->Commit(cell));
}

void TMainForm::ShowWriteOutcome(int column, int row, const WriteOutcome& outcome) {
    if (outcome.clearCell) {
        // The open editor is cleared as well, or it would put the old text back when it closes.
        QLineEdit* editor = gridDelegate_->EditedCell() == gridModel_->index(row, column)
                                ? gridDelegate_->Editor()
                                : nullptr;
        if (editor) {
            editor->clear();
            // The baseline is cleared along with the editor, so the next change is measured
            // against an empty cell.
            editorBaseline_.clear();
        }
        gridModel_->SetCellText(column, row, QString());
    }
    if (outcome.status) {
        StatusDisplay(StatusPlain, *outcome.status);
    }
    if (outcome.error) {
        showMessage_(QString::fromStdString(*outcome.error));
    }
}

void TMainForm::CmdSingleWriteClick() {
    // The same path as Enter in the grid: commit and send.
    Commit(Qt::Key_Return, true);
}

void TMainForm::ButtonControl(bool master) {
    // These four buttons work only in master mode.
    for (QPushButton* button : {CmdPoll, CmdMasterRead, CmdMasterWrite, CmdSingleWrite}) {
        button->setEnabled(master);
    }
}

void TMainForm::CmdMasterWriteClick() {
    // In slave mode the button instead disables the master buttons and brings the link up.
    if (!app_.MasterMode) {
        ButtonControl(false);
        links_->PortActivate();
        return;
    }
    const int length = DisplayLength();
    const int start = StartRegister();
    // What the user is typing counts as the cell's text.
    const QModelIndex current = StringGrid1->currentIndex();
    QLineEdit* editor = gridDelegate_->EditedCell() == current ? gridDelegate_->Editor() : nullptr;
    const WriteOutcome outcome = writeBack_->WriteAll(
        start, length, ComboRegType->currentIndex(), ComboReadType->currentIndex(),
        CboAddr->currentIndex(), DecimalSeparator(),
        [&](int column, int row) {
            // The open editor's text counts as the edited cell's text, even though it is not yet
            // in the model.
            if (editor && current.column() == column && current.row() == row) {
                return editor->text().toStdString();
            }
            return gridModel_->CellText(column, row).toStdString();
        },
        [&](int column, int row, const std::string& text) {
            gridModel_->SetCellText(column, row, QString::fromStdString(text));
        });
    // The cell is not cleared; only the status and any error from WriteAll are shown.
    ShowWriteOutcome(current.column(), current.row(),
                     WriteOutcome{false, outcome.status, outcome.error});
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    // The grid and the open editor share this filter, so the same key may reach it twice.
    const bool grid =
        watched == StringGrid1 || (gridDelegate_->Editor() && watched == gridDelegate_->Editor());
    if (grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // An Enter the editor does not take travels on to the grid: one commit for it.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && event != lastEnter_) {
            lastEnter_ = event;
            // Forgotten once this event is done: the next press may come at the same address.
            QTimer::singleShot(0, this, [this] { lastEnter_ = nullptr; });
            Commit(key, true);
        }
    } else if (grid && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter) {
            Commit(key, false); // Enter was committed and sent when it went down
        }
    }
    // The event is never consumed, so the grid and editor still act on every key.
    return QMainWindow::eventFilter(watched, event);
}

// --- Navigation and pages ----------------------------------------------------------------------

void TMainForm::CmdNextBlockClick() {
    const int start = StartRegister();
    const int length = DisplayLength();
    // Capped at 65536: with start 65500 and length 100, 65600 is over 65535, so the next start is
    // 65536.
    const int next = start + length > 65535 ? 65536 : start + length;
    // Setting the text also runs the textChanged handler, which parses the field and redraws.
    TxtStartReg->setText(QString::number(next));
    DisplayRegs();
}

void TMainForm::CmdPrevBlockClick() {
    const int start = StartRegister();
    const int length = DisplayLength();
    // Floored at 1: with start 50 and length 100, the result would be -50, so the start becomes 1.
    const int previous = start - length < 1 ? 1 : start - length;
    TxtStartReg->setText(QString::number(previous));
    DisplayRegs();
}

void TMainForm::CmdSavePageClick() {
    const int p = app_.PageNo;
    app_.PageStart[p] = StartRegister();
    app_.PageLen[p] = DisplayLength();
    app_.PageRegType[p] = ComboRegType->currentIndex();
    app_.PageReadType[p] = ComboReadType->currentIndex();
    app_.PageAddrIndex[p] = CboAddr->currentIndex();
    // On the last page the same page is saved and restored again.
    app_.PageNo = std::min(app_.PageNo + 1, kPages);
    RestorePage(app_.PageNo);
}

void TMainForm::CmdNextPageClick() {
    app_.PageNo = std::min(app_.PageNo + 1, kPages);
    RestorePage(app_.PageNo);
}

void TMainForm::CmdPrevPageClick() {
    app_.PageNo = std::max(app_.PageNo - 1, 1);
    RestorePage(app_.PageNo);
}

void TMainForm::RestorePage(int p) {
    if (p < 1 || p > kPages) {
        return;
    }
    // These two assignments are not blocked, so their textChanged handlers run and redraw.
    TxtStartReg->setText(QString::number(app_.PageStart[p]));
    TxtLength->setText(QString::number(app_.PageLen[p]));
    {
        // The lists take the page's items without running their change handlers.
        const QSignalBlocker blockRegType(ComboRegType);
        const QSignalBlocker blockReadType(ComboReadType);
        const QSignalBlocker blockAddress(CboAddr);
        ComboRegType->setCurrentIndex(app_.PageRegType[p]);
        ComboReadType->setCurrentIndex(app_.PageReadType[p]);
        const int index = app_.PageAddrIndex[p];
        const bool valid = index >= 0 && index < kAddressSlots;
        CboAddr->setCurrentIndex(valid ? index : 0);
        // Set directly because CboAddrChange is blocked; an index outside the slots means slot 1.
        app_.CurrentSlot = valid ? index + 1 : 1;
    }
    app_.SlaveAddress = app_.SlaveAddresses[app_.CurrentSlot];
    DisplayRegs();
}

// --- Poll cycle --------------------------------------------------------------------------------

void TMainForm::SetPollCaption(bool polling) {
    CmdPoll->setText(polling ? "Stop Polling" : "Start Polling");
    // The accessible name follows the caption, so screen readers hear the current action.
    CmdPoll->setAccessibleName(CmdPoll->text());
}

void TMainForm::StopPolling() {
    // Called by the link through LinkHost when polling must end.
    app_.PollingActive = false;
    SetPollCaption(false);
}

void TMainForm::Timer1Timer() {
    // Read on every tick, in either mode.
    app_.StartReg = StartRegister();
    if (app_.MasterMode && app_.PollingActive) {
        app_.DisplayLen = DisplayLength();
        // Prepares the request fields in app_ for the chosen register type before MasterPollPLC
        // sends.
        ReadChunking(app_, ComboRegType->currentIndex());
        // 0 marks the request as a read.
        app_.WriteRequest = 0;
        app_.RegType = ComboRegType->currentIndex();
        master_->MasterPollPLC();
        // Started after the request goes out; Timer2Timer asks the master whether it has run out.
        master_->StartResponseTimer();
        // Counts on past 2^31 polls without overflowing.
        app_.PollCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(app_.PollCount) + 1);
        StatusDisplay(StatusPlain, "Poll " + std::to_string(app_.PollCount));
    }
    if (!app_.MasterMode) {
        DisplayRegs(); // values written by masters become visible
    }
}

void TMainForm::CmdMasterReadClick() {
    app_.DisplayLen = DisplayLength();
    app_.StartReg = StartRegister();
    // A single read is sent only when polling is off, so it does not overlap a poll.
    if (app_.MasterMode && !app_.PollingActive) {
        ReadChunking(app_, ComboRegType->currentIndex());
        app_.WriteRequest = 0;
        app_.RegType = ComboRegType->currentIndex();
        master_->MasterPollPLC();
        master_->StartResponseTimer();
        StatusDisplay(StatusPlain, "Read -");
    }
    DisplayRegs();
}

void TMainForm::CmdPollClick() {
    // The caption shows the state: "Start Polling" means polling is off now.
    if (CmdPoll->text() == "Start Polling") {
        app_.PollingActive = true;
        SetPollCaption(true);
    } else {
        app_.PollingActive = false;
        SetPollCaption(false);
        // Stopping also closes the port; the link reopens it for the next request.
        links_->CloseComm(app_.ComPort);
    }
}

void TMainForm::Timer2Timer() {
    // Timer2 starts in FormCreate, before master_ exists, and changeEvent can call this early too,
    // hence the null check.
    if (master_ && master_->ResponseTimedOut()) {
        StatusDisplay(StatusTimeOut, "Poll " + std::to_string(app_.PollCount));
    }
}

void TMainForm::Exit1Click() {
    // The port is closed before the window, so the link is down when the program ends.
    links_->CloseComm(app_.ComPort);
    close();
}

void TMainForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // A timeout that passed while the window was inactive is shown as soon as the window is active
    // again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        Timer2Timer();
    }
}

} // namespace tarrabel
