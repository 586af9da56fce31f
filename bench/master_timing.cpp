// The master's side, in one process with a slave of its own on 127.0.0.1:
//  - start-up: from the top of main to the main window shown (exposed);
//  - turnaround: from the last byte of a 100-register response leaving the slave to the status
//    line showing "Data OK" with the grid's values updated, and the grid's repaint after it;
//  - the poll period's jitter at 100 ms;
//  - peak memory (RSS) while polling.
//
//   master_timing POLLS     (1000 polls take 100 s)
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/LinkController.h"
#include "app/MainForm.h"
#include "app/TarrabelApplication.h"
#include "view/RegisterGridModel.h"

namespace {

using Steady = std::chrono::steady_clock;
const Steady::time_point kProgramStart = Steady::now();

double MsSince(Steady::time_point t) {
    return std::chrono::duration<double, std::milli>(Steady::now() - t).count();
}

long PeakRssKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<std::size_t>(p * v.size()))];
}

} // namespace

int main(int argc, char** argv) {
    tarrabel::TarrabelApplication application(argc, argv);
    const int polls = argc > 1 ? std::atoi(argv[1]) : 1000;
    tarrabel::TMainForm form;
    form.show();
    while (!form.windowHandle() || !form.windowHandle()->isExposed()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double startupMs = MsSince(kProgramStart);

    // The slave: answers each request with 100 registers, noting when the last byte left.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    QTcpSocket* connection = nullptr;
    std::vector<Steady::time_point> requestTimes;
    Steady::time_point answered;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        connection = server.nextPendingConnection();
        connection->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        QObject::connect(connection, &QTcpSocket::readyRead, [&] {
            while (connection->bytesAvailable() >= 12) {
                const QByteArray request = connection->read(12);
                requestTimes.push_back(Steady::now());
                QByteArray reply = request.left(4);
                reply += QByteArray::fromHex("00cb0103c8");
                for (int r = 0; r < 100; ++r) {
                    reply.append(static_cast<char>(requestTimes.size() & 0xFF));
                    reply.append(static_cast<char>(r));
                }
                connection->write(reply);
                connection->flush();
                answered = Steady::now();
            }
        });
    });

    tarrabel::AppState& app = form.App();
    form.Links().CloseComm(app.ComPort);
    app.Protocol = tarrabel::ProtocolTcp;
    app.IpAddress = "127.0.0.1";
    app.IpPort = server.serverPort();
    app.PollPeriodMs = 100;
    form.Links().ApplySettings();
    form.ApplyPollPeriod();
    form.ModeDisplay();

    std::vector<double> turnaround;
    std::vector<double> repaint;
    auto* status = form.findChild<QLineEdit*>("TxtStatus");
    auto* grid = form.findChild<QTableView*>("StringGrid1");
    QObject::connect(status, &QLineEdit::textChanged, [&](const QString& text) {
        if (text.endsWith("Data OK")) {
            turnaround.push_back(MsSince(answered));
            const Steady::time_point paint = Steady::now();
            grid->viewport()->repaint(); // the grid drawn with the new values, now
            repaint.push_back(MsSince(paint));
        }
    });
    app.PollingActive = true;
    while (static_cast<int>(requestTimes.size()) < polls + 1) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    std::vector<double> periods;
    for (std::size_t i = 2; i < requestTimes.size(); ++i) { // the first waited for the connection
        periods.push_back(
            std::chrono::duration<double, std::milli>(requestTimes[i] - requestTimes[i - 1])
                .count());
    }
    double mean = 0;
    for (double p : periods) {
        mean += p;
    }
    mean /= static_cast<double>(periods.size());
    double variance = 0;
    for (double p : periods) {
        variance += (p - mean) * (p - mean);
    }
    const double deviation = std::sqrt(variance / static_cast<double>(periods.size()));
    std::printf("startup_to_window_ms=%.1f\n", startupMs);
    std::printf("turnaround_ms p50=%.3f p99=%.3f (status line and grid values); grid repaint "
                "p50=%.3f p99=%.3f\n",
                Percentile(turnaround, 0.5), Percentile(turnaround, 0.99), Percentile(repaint, 0.5),
                Percentile(repaint, 0.99));
    std::printf("poll period at 100 ms over %zu polls: mean=%.2f sd=%.2f min=%.2f max=%.2f\n",
                periods.size(), mean, deviation, Percentile(periods, 0.0),
                Percentile(periods, 1.0));
    std::printf("peak_rss_mb=%.1f\n", PeakRssKb() / 1024.0);
    return 0;
}
