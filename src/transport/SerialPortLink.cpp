/*
 * Wraps one QSerialPort with flow control off. The setters pass settings straight to it, so they
 * reach an open port or wait for the next open. Open and Close manage the device, and Write sends
 * one buffer. Received bytes and failures reach the owner only through the signals wired in the
 * constructor.
 */
#include "transport/SerialPortLink.h"

namespace tarrabel {

SerialPortLink::SerialPortLink(QObject* parent) : QObject(parent) {
    port_.setFlowControl(QSerialPort::NoFlowControl);
    // Each readyRead hands over everything buffered so far as one Received burst, and an empty
    // read sends nothing.
    connect(&port_, &QSerialPort::readyRead, this, [this] {
        const QByteArray bytes = port_.readAll();
        if (!bytes.isEmpty()) {
            emit Received(bytes);
        }
    });
    connect(&port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        // Errors count only while the port is open, and only resource, read and write errors are
        // reported. An open that fails is reported through Open's return value instead.
        if (port_.isOpen() && (e == QSerialPort::ResourceError || e == QSerialPort::WriteError ||
                               e == QSerialPort::ReadError)) {
            emit Failed(port_.portName() + ": " + port_.errorString());
        }
    });
}

void SerialPortLink::SelectPort(const QString& device) {
    // A new name closes the old device, so the next Open uses the new one. The same name keeps an
    // open port open.
    if (device != port_.portName()) {
        port_.close();
        port_.setPortName(device);
    }
}

void SerialPortLink::SetBaudRate(int baud) {
    port_.setBaudRate(baud);
}

void SerialPortLink::SetDataBits(int bits) {
    if (bits == 7) {
        port_.setDataBits(QSerialPort::Data7);
    } else if (bits == 8) {
        port_.setDataBits(QSerialPort::Data8);
    }
}

void SerialPortLink::SetParity(int code) {
    switch (code) {
    case 0: port_.setParity(QSerialPort::NoParity); break;
    case 1: port_.setParity(QSerialPort::EvenParity); break;
    case 2: port_.setParity(QSerialPort::OddParity); break;
    case 3: port_.setParity(QSerialPort::MarkParity); break;
    case 4: port_.setParity(QSerialPort::SpaceParity); break;
    default: break;
    }
}

void SerialPortLink::SetStopBits(int bits) {
    if (bits == 1) {
        port_.setStopBits(QSerialPort::OneStop);
    } else if (bits == 2) {
        port_.setStopBits(QSerialPort::TwoStop);
    }
}

bool SerialPortLink::Open(QString* error) {
    if (port_.isOpen()) {
        return true;
    }
    if (!port_.open(QIODevice::ReadWrite)) {
        if (error) {
            *error = port_.errorString();
        }
        // The error state is reset after its text is taken, so a failed open leaves none behind.
        port_.clearError();
        return false;
    }
    if (raiseDtrRts_) {
        // Pseudo-terminals have no modem lines; failing to set them is not an error there.
        port_.setDataTerminalReady(true);
        port_.setRequestToSend(true);
        // Discards whatever error the modem-line calls left, so the open still counts as a
        // success.
        port_.clearError();
    }
    return true;
}

void SerialPortLink::Close() {
    if (port_.isOpen()) {
        port_.close();
    }
}

bool SerialPortLink::Write(const QByteArray& bytes, QString* error) {
    // A write that takes fewer bytes than given fails, just as a closed port does.
    if (!port_.isOpen() || port_.write(bytes.constData(), bytes.size()) != bytes.size()) {
        if (error) {
            *error = port_.isOpen() ? port_.errorString() : QStringLiteral("Port not open");
        }
        return false;
    }
    return true;
}

} // namespace tarrabel
