#pragma once

#include <QWidget>

#include "toolkit/Bytes.h"

class QPushButton;
class QRadioButton;

namespace tarrabel {

class TrafficList;

// "Modbus Monitor": sent frames and received bursts in two lists, without time stamps. Each time
// it is shown it starts empty, in hexadecimal.
class TFrmCommsModbus : public QWidget {
    Q_OBJECT
public:
    explicit TFrmCommsModbus(QWidget* parent = nullptr);

    // Write nothing while hidden.
    void LogSent(ByteView frame);
    void LogReceived(ByteView bytes);

    TrafficList& Transmit() { return *MemoTx; }
    TrafficList& Receive() { return *MemoRx; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    TrafficList* MemoTx = nullptr;
    TrafficList* MemoRx = nullptr;
    QRadioButton* ASCIIRadio = nullptr;
    QRadioButton* HexRadio = nullptr;
    QPushButton* CmdClear = nullptr;
    QPushButton* CmdExit = nullptr;
};

} // namespace tarrabel
