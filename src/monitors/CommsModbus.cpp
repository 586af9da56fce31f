/*
 * Shows a fixed-size "Modbus Monitor" window with separate transmit and receive TrafficLists and
 * no time stamps or prefixes. LogSent and LogReceived append only while the window is visible,
 * using the display mode chosen at that moment. showEvent resets the mode to hexadecimal and
 * empties both lists whenever the program itself shows the window.
 */
#include "monitors/CommsModbus.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "monitors/NamedControl.h"
#include "monitors/TrafficList.h"

namespace tarrabel {

TFrmCommsModbus::TFrmCommsModbus(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
    setObjectName("FrmCommsModbus");
    setWindowTitle("Modbus Monitor");
    // The size is fixed, and the window flags omit a maximise button.
    setFixedSize(545, 487);

    auto* transmitLabel = new QLabel("Transmit", this);
    MemoTx = new TrafficList(this);
    MemoTx->setObjectName("MemoTx");
    MemoTx->setAccessibleName("Transmit");
    auto* receiveLabel = new QLabel("Receive", this);
    MemoRx = new TrafficList(this);
    MemoRx->setObjectName("MemoRx");
    MemoRx->setAccessibleName("Receive");
    auto* label = new QLabel("Display as:", this);
    ASCIIRadio = NamedControl<QRadioButton>(this, "ASCIIRadio", "ASCII");
    HexRadio = NamedControl<QRadioButton>(this, "HexRadio", "Hexadecimal");
    HexRadio->setChecked(true);
    CmdClear = NamedControl<QPushButton>(this, "CmdClear", "Clear Screen");
    CmdExit = NamedControl<QPushButton>(this, "CmdExit", "Close");

    auto* lists = new QVBoxLayout;
    lists->addWidget(transmitLabel);
    lists->addWidget(MemoTx, 1);
    lists->addWidget(receiveLabel);
    lists->addWidget(MemoRx, 1);
    auto* controls = new QVBoxLayout;
    controls->addWidget(label);
    controls->addWidget(ASCIIRadio);
    controls->addWidget(HexRadio);
    controls->addStretch();
    controls->addWidget(CmdClear);
    controls->addWidget(CmdExit);
    auto* layout = new QGridLayout(this);
    layout->addLayout(lists, 0, 0);
    layout->addLayout(controls, 0, 1);
    layout->setColumnStretch(0, 1);

    // One button empties both lists.
    connect(CmdClear, &QPushButton::clicked, this, [this] {
        MemoRx->ClearAll();
        MemoTx->ClearAll();
    });
    connect(CmdExit, &QPushButton::clicked, this, &QWidget::hide);
}

void TFrmCommsModbus::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, such as restoring from minimised, and
    // keep the content. Only a show() call from the program resets the window.
    if (!event->spontaneous()) {
        HexRadio->setChecked(true);
        MemoTx->ClearAll();
        MemoRx->ClearAll();
    }
    QWidget::showEvent(event);
}

void TFrmCommsModbus::LogSent(ByteView frame) {
    if (isVisible()) {
        // No prefix is given, and hex or ASCII follows the radio button at the time of each call.
        MemoTx->AddBytes(QString(), frame, HexRadio->isChecked());
    }
}

void TFrmCommsModbus::LogReceived(ByteView bytes) {
    if (isVisible()) {
        MemoRx->AddBytes(QString(), bytes, HexRadio->isChecked());
    }
}

} // namespace tarrabel
