#pragma once

#include <QDateTime>
#include <QWidget>
#include <functional>

#include "toolkit/Bytes.h"

class QCheckBox;
class QPushButton;
class QRadioButton;

namespace tarrabel {

class TrafficList;

// "Communication Log": every sent frame and received burst with a time stamp, in one list. It
// keeps its lines and its mode when closed and shown again.
class TCommsForm : public QWidget {
    Q_OBJECT
public:
    explicit TCommsForm(QWidget* parent = nullptr);

    // Writes nothing while hidden or paused.
    void LogSent(ByteView frame);
    void LogReceived(ByteView bytes);

    // The clock of the time stamps (tests fix it).
    void SetNow(std::function<QDateTime()> now) { now_ = std::move(now); }
    TrafficList& List() { return *CommsMemo; }

private:
    void Log(bool sent, ByteView bytes);
    // The time stamp of now. Reading the local time costs a look at the time zone each time, so
    // the wall clock is read once a second and followed by the monotonic clock in between.
    QString Stamp();

    std::function<QDateTime()> now_;
    qint64 baseWallMs_ = 0;
    qint64 baseSteadyMs_ = -1;
    qint64 stampSecond_ = -1;
    QString stamp_;
    QString sentPrefix_;
    QString receivedPrefix_;
    TrafficList* CommsMemo = nullptr;
    QRadioButton* ASCIIRadio = nullptr;
    QRadioButton* HexRadio = nullptr;
    QCheckBox* PauseBox = nullptr;
    QPushButton* CmdClear = nullptr;
    QPushButton* CmdExit = nullptr;
};

} // namespace tarrabel
