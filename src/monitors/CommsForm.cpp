/*
 * Shows a single window that logs sent frames and received bursts in one TrafficList, each line
 * prefixed by a time stamp and its direction. Log drops bytes while the window is hidden or
 * paused, and asks Stamp for current prefixes. Stamp rebuilds them only when the second changes.
 * The hex-or-ASCII choice is read at every Log call.
 */
#include "monitors/CommsForm.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <chrono>

#include "monitors/NamedControl.h"
#include "monitors/TrafficList.h"

namespace tarrabel {

TCommsForm::TCommsForm(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("CommsForm");
    setWindowTitle("Communication Log");
    resize(636, 389);
    // Default clock for the stamps; SetNow can replace it.
    now_ = [] { return QDateTime::currentDateTime(); };

    CommsMemo = new TrafficList(this);
    CommsMemo->setObjectName("CommsMemo");
    CommsMemo->setAccessibleName("Communication Log");
    auto* label = new QLabel("Display as:", this);
    ASCIIRadio = NamedControl<QRadioButton>(this, "ASCIIRadio", "ASCII");
    HexRadio = NamedControl<QRadioButton>(this, "HexRadio", "Hexadecimal");
    HexRadio->setChecked(true);
    PauseBox = NamedControl<QCheckBox>(this, "PauseBox", "Pause");
    CmdClear = NamedControl<QPushButton>(this, "CmdClear", "Clear Screen");
    CmdExit = NamedControl<QPushButton>(this, "CmdExit", "Close");

    // The list grows with the window; the controls keep to its right edge.
    auto* controls = new QVBoxLayout;
    controls->addWidget(label);
    controls->addWidget(ASCIIRadio);
    controls->addWidget(HexRadio);
    controls->addSpacing(12);
    controls->addWidget(PauseBox);
    controls->addStretch();
    controls->addWidget(CmdClear);
    controls->addWidget(CmdExit);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(CommsMemo, 1);
    layout->addLayout(controls);

    connect(CmdClear, &QPushButton::clicked, CommsMemo, &TrafficList::ClearAll);
    // Close only hides the window, so its lines and mode survive.
    connect(CmdExit, &QPushButton::clicked, this, &QWidget::hide);
}

void TCommsForm::Log(bool sent, ByteView bytes) {
    // Bytes arriving while hidden or paused are discarded, not buffered.
    if (!isVisible() || PauseBox->isChecked()) {
        return;
    }
    // The returned string is unused; the call only refreshes sentPrefix_ and receivedPrefix_.
    Stamp(); // brings the prefixes up to the current second
    CommsMemo->AddBytes(sent ? sentPrefix_ : receivedPrefix_, bytes, HexRadio->isChecked());
}

QString TCommsForm::Stamp() {
    const qint64 steady = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    // Rebases on the first call, or once a full second of monotonic time has passed. For example,
    // a base of 10:00:00.700 plus 450 ms gives 10:00:01.150, a new second.
    if (baseSteadyMs_ < 0 || steady - baseSteadyMs_ >= 1000) {
        baseWallMs_ = now_().toMSecsSinceEpoch();
        baseSteadyMs_ = steady;
    }
    const qint64 wall = baseWallMs_ + (steady - baseSteadyMs_);
    // The prefix strings are rebuilt only when the whole second changes.
    if (wall / 1000 != stampSecond_) {
        stampSecond_ = wall / 1000;
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(wall);
        // Formats with the default locale: short date, long time.
        const QLocale locale;
        stamp_ = locale.toString(now.date(), QLocale::ShortFormat) + " " +
                 locale.toString(now.time(), QLocale::LongFormat);
        sentPrefix_ = stamp_ + ": Sent ";
        receivedPrefix_ = stamp_ + ": Received ";
    }
    return stamp_;
}

void TCommsForm::LogSent(ByteView frame) {
    Log(true, frame);
}

void TCommsForm::LogReceived(ByteView bytes) {
    Log(false, bytes);
}

} // namespace tarrabel
