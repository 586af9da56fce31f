#pragma once

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/AppState.h"
#include "app/LinkHost.h"
#include "app/MonotonicClock.h"
#include "toolkit/StatusLine.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;

namespace tarrabel {

class GridCellDelegate;
class HelpSystem;
class TCommsForm;
class TConfigForm;
class TFrmCommsModbus;
class LinkController;
class RegisterGridModel;
class WriteBack;
struct WriteOutcome;
class RegisterStore;
class TMaster;
class TSlave;

// The main window: the view controls, the status line and indicators, the master buttons, the
// grid, and the poll cycle with its two timers. It owns the program's state and engines.
class TMainForm : public QMainWindow, public LinkHost, public StatusLine {
    // The slave engine's status line: the latest text waits for the next batched redraw.
    class SlaveStatus : public StatusLine {
    public:
        explicit SlaveStatus(TMainForm& form) : form_(form) {}
        void SetStatusText(const std::string& text) override;
        void SetReceiveText(int transaction, const char* function) override;

    private:
        TMainForm& form_;
    };

    Q_OBJECT
public:
    // `clock` replaces the monotonic clock (tests); the form does not own it.
    explicit TMainForm(Clock* clock = nullptr, QWidget* parent = nullptr);
    ~TMainForm() override;

    AppState& App() { return app_; }
    RegisterStore& Store() { return *store_; }
    TMaster& Master() { return *master_; }
    TSlave& Slave() { return *slave_; }
    LinkController& Links() { return *links_; }
    RegisterGridModel& Grid() { return *gridModel_; }
    TConfigForm& ConfigForm() { return *configForm_; }
    TCommsForm& CommsForm() { return *commsForm_; }
    TFrmCommsModbus& FrmCommsModbus() { return *frmCommsModbus_; }
    HelpSystem& Help() { return *help_; }
    // Where the help topics are (tests point it at the sources).
    void SetHelpFolder(const QString& folder);
    // Warning boxes go here (a missing help); a warning box unless a test takes them.
    void SetWarningSink(std::function<void(const QString&)> sink) {
        showWarning_ = std::move(sink);
    }

    // Messages for the user go here; a message box unless a test takes them.
    void SetMessageSink(std::function<void(const QString&)> sink) {
        showMessage_ = std::move(sink);
    }
    // The file a Save or Load is for; the file dialogs unless a test names it. Empty: cancelled.
    void SetFileChooser(std::function<QString(bool save)> chooser) {
        chooseFile_ = std::move(chooser);
    }

    // Menu commands
    void Configure1Click();
    void Monitor1Click();
    void MnuModbusClick();
    void Help1Click();
    // F1 in a window: its help topic, or the warning that help is missing.
    void ShowHelpContext(int context);
    void Save1Click();
    void Load1Click();
    // Writes the working set to `path`, replacing an old file only once all is written.
    bool SaveConfigTo(const QString& path);
    // Reads `path` whole and, only if every line is good, applies it.
    bool LoadConfigFrom(const QString& path);
    // The address list anew from the five addresses, on the current page's entry.
    void RefillAddressList();

    // Status line and mode indicator
    void StatusDisplay(int code, const std::string& prefix) override;
    void ModeDisplay();
    void SetStatusText(const std::string& text) override;
    void SetStatusReason(const QString& reason) override;

    // The view
    int StartRegister();
    int DisplayLength();
    void DisplayRegs();
    // After every receive event. A slave serving thousands of requests a second redraws the grid
    // and shows its latest "Receive" line a few times a second, not once per request.
    void RedrawAfterReceive() override;

    // Editing and write-back. `send`: Enter or the single-write button, which also write to the
    // slave; a plain key release only stores a changed cell locally.
    void Commit(int key, bool send);
    void CmdSingleWriteClick();
    void CmdMasterWriteClick();
    // Enables the four master buttons for master mode, disables them for slave mode.
    void ButtonControl(bool master);

    // Navigation and pages
    void CmdNextBlockClick();
    void CmdPrevBlockClick();
    void CmdSavePageClick();
    void CmdNextPageClick();
    void CmdPrevPageClick();
    void RestorePage(int page);

    // Poll cycle
    void Timer1Timer();
    void Timer2Timer();
    void CmdMasterReadClick();
    void CmdPollClick();
    void Exit1Click();
    // The poll timer's period follows PollPeriodMs.
    void ApplyPollPeriod();

    // LinkHost
    void ShowPortActive(bool active) override;
    void StopPolling() override;
    void LogSent(ByteView frame) override;
    void LogReceived(ByteView bytes) override;

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void BuildControls();
    void BuildMenu();
    void CboAddrChange(int index);
    void SetPollCaption(bool polling);
    void StringGrid1SelectCell(int column, int row);
    void ApplyWriteButtonRule(int column, int row, int start, int length);
    void ShowWriteOutcome(int column, int row, const WriteOutcome& outcome);
    char DecimalSeparator() const;

    AppState app_;
    std::unique_ptr<RegisterStore> store_;
    MonotonicClock monotonicClock_;
    Clock* clock_;
    std::unique_ptr<LinkController> links_;
    std::unique_ptr<TSlave> slave_;
    std::unique_ptr<TMaster> master_;
    std::unique_ptr<WriteBack> writeBack_;
    RegisterGridModel* gridModel_ = nullptr;
    GridCellDelegate* gridDelegate_ = nullptr;
    QString editorBaseline_;            // the open editor's text as last drawn or committed
    const QEvent* lastEnter_ = nullptr; // the Enter key event already committed
    std::function<void(const QString&)> showMessage_;
    std::function<QString(bool)> chooseFile_;
    TConfigForm* configForm_ = nullptr;
    TCommsForm* commsForm_ = nullptr;
    TFrmCommsModbus* frmCommsModbus_ = nullptr;
    std::unique_ptr<HelpSystem> help_;
    std::function<void(const QString&)> showWarning_;
    int selectedRegister_ = 0;

    QLineEdit* TxtStartReg = nullptr;
    QLineEdit* TxtLength = nullptr;
    QComboBox* ComboRegType = nullptr;
    QComboBox* ComboReadType = nullptr;
    QLineEdit* TxtStatus = nullptr;
    QLineEdit* TxtPort = nullptr;
    QLineEdit* TxtRTUMode = nullptr;
    QPushButton* CmdPoll = nullptr;
    QPushButton* CmdMasterRead = nullptr;
    QPushButton* CmdMasterWrite = nullptr;
    QPushButton* CmdSingleWrite = nullptr;
    QTableView* StringGrid1 = nullptr;
    QGroupBox* GroupViews = nullptr;
    QLineEdit* TxtPage = nullptr;
    QComboBox* CboAddr = nullptr;
    QPushButton* CmdNextPage = nullptr;
    QPushButton* CmdPrevPage = nullptr;
    QPushButton* CmdSavePage = nullptr;
    QGroupBox* GroupNavigation = nullptr;
    QPushButton* CmdNextBlock = nullptr;
    QPushButton* CmdPrevBlock = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* redrawTimer_ = nullptr;
    SlaveStatus slaveStatus_{*this};
    std::optional<std::string> pendingSlaveStatus_;
    // The latest "Receive" line, written out by the next batched redraw.
    int pendingTransaction_ = -1;
    const char* pendingFunction_ = nullptr;
    QTimer* Timer2 = nullptr;
};

} // namespace tarrabel
