#pragma once

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tarrabel {

class TMainForm;

// The configuration dialog: role, framing, serial and TCP parameters, timing, the five slave
// addresses and two options. Shown without blocking the main window; OK applies the settings.
class TConfigForm : public QDialog {
    Q_OBJECT
public:
    explicit TConfigForm(TMainForm& main, QWidget* parent = nullptr);

    // Errors go here; an error box unless a test takes them.
    void SetMessageSink(std::function<void(const QString&)> sink) { showError_ = std::move(sink); }

    void FormShow();
    void CmdExitClick();
    void SetControlEnables(int protocol);
    void PopulateSerialCBO();
    // The option check boxes follow the options (after a file was loaded).
    void ShowOptions();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void FillBoxes();
    void OptProtocolClick(int protocol);
    void OptModeClick(bool master);
    void ShowPortDevice();

    TMainForm& main_;
    std::function<void(const QString&)> showError_;

    QRadioButton* OptMaster = nullptr;
    QRadioButton* OptSlave = nullptr;
    QLineEdit* TxtPollTime = nullptr;
    QLineEdit* TxtResponseTime = nullptr;
    QRadioButton* OptASCII = nullptr;
    QRadioButton* OptRTU = nullptr;
    QRadioButton* OptTCP = nullptr;
    QLabel* labPort = nullptr;
    QComboBox* ComboPort = nullptr;
    QLabel* labDevice = nullptr;
    QLabel* labBaud = nullptr;
    QComboBox* ComboBaud = nullptr;
    QLabel* labData = nullptr;
    QComboBox* ComboData = nullptr;
    QLabel* labParity = nullptr;
    QComboBox* ComboParity = nullptr;
    QLabel* labStop = nullptr;
    QComboBox* ComboStop = nullptr;
    QLabel* labIPAddress = nullptr;
    QLineEdit* TxtIPAddress = nullptr;
    QLabel* labIPPort = nullptr;
    QLineEdit* TxtIPPort = nullptr;
    QLineEdit* TxtAddr[6] = {};
    QCheckBox* ChkSingleReg = nullptr;
    QCheckBox* ChkBroardcastToFirst = nullptr;
    QPushButton* CmdExit = nullptr;
};

} // namespace tarrabel
