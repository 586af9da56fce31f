#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

namespace tarrabel {

// The serial port as the link uses it: settings that apply to the open port or at the next
// open, open and close, write, and a receive signal carrying every burst of bytes.
class SerialPortLink : public QObject {
    Q_OBJECT
public:
    explicit SerialPortLink(QObject* parent = nullptr);

    void SelectPort(const QString& device);
    void SetBaudRate(int baud);
    void SetDataBits(int bits); // 7 or 8; anything else leaves the width as it is
    void SetParity(int code);   // 0 none, 1 even, 2 odd, 3 mark, 4 space; else unchanged
    void SetStopBits(int bits); // 1 or 2; anything else leaves them as they are
    void SetRaiseDtrRtsOnOpen(bool raise) { raiseDtrRts_ = raise; }

    // Opens the selected port for reading and writing; true when it is open afterwards.
    // On failure `error` gets the system's reason.
    bool Open(QString* error);
    void Close();
    bool IsOpen() const { return port_.isOpen(); }
    bool Write(const QByteArray& bytes, QString* error);

    QString Device() const { return port_.portName(); }
    qint32 BaudRate() const { return port_.baudRate(); }
    QSerialPort::DataBits DataBits() const { return port_.dataBits(); }
    QSerialPort::Parity Parity() const { return port_.parity(); }
    QSerialPort::StopBits StopBits() const { return port_.stopBits(); }

signals:
    void Received(const QByteArray& bytes);
    // The port failed while open (the device went away, a write could not be done).
    void Failed(const QString& reason);

private:
    QSerialPort port_;
    bool raiseDtrRts_ = true;
};

} // namespace tarrabel
