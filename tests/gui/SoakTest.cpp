/*
 * Loads the slave form, run as a TCP server, from plain POSIX socket threads while the main thread
 * pumps the Qt event loop that serves them. The first test runs for a minute by default,
 * overridable by an environment variable. In it, 40 well-behaved masters issue two-register reads,
 * 10 misbehaving masters cycle through broken frames, and a few connections stay idle or stalled.
 * It then checks that no good request failed, that a 10 ms timer was never held up long, that the
 * status line kept changing, that memory growth stayed bounded and that the server still answers.
 * The second test compares the median round trip with and without 20 stuck connections. The slave
 * preloads register n with n, so every reply can be checked with no shared state.
 */
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "GuiTestSupport.h"
#include "view/RegisterStore.h"

namespace tarrabel {

using test::Configure;
using test::FreePort;
using test::WaitFor;
using T = RegisterStore;
using Steady = std::chrono::steady_clock;

namespace {

// A blocking connection to 127.0.0.1:port with a receive time-out, for the masters' threads.
int Connect(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A 2-second receive time-out makes a missing reply fail recv instead of blocking a thread
    // forever.
    timeval timeout{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Loops because TCP may deliver the reply in several pieces; a closed peer (0) or an error or
// time-out (negative) returns false.
bool ReceiveAll(int fd, std::uint8_t* buffer, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::recv(fd, buffer + got, size - got, 0);
        if (n <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads two holding registers at `start` (0-based) and checks the reply: the slave holds
// register n = n.
bool GoodRequest(int fd, std::uint16_t id, std::uint16_t start) {
    // Transaction id big-endian, protocol 0, length 6, unit 1, function 3, start big-endian, count
    // 2.
    const std::uint8_t request[12] = {
        static_cast<std::uint8_t>(id >> 8),    static_cast<std::uint8_t>(id),    0, 0, 0, 6, 1, 3,
        static_cast<std::uint8_t>(start >> 8), static_cast<std::uint8_t>(start), 0, 2};
    if (::send(fd, request, sizeof request, MSG_NOSIGNAL) != 12) {
        return false;
    }
    // 13 bytes = seven header bytes, function, byte count and two registers of two bytes each.
    std::uint8_t reply[13];
    if (!ReceiveAll(fd, reply, sizeof reply)) {
        return false;
    }
    // The start is 0-based and register n holds n, so start 10 must return 11 and 12.
    const int first = start + 1;
    // Also requires the echoed transaction id, function 3 and byte count 4.
    return reply[0] == request[0] && reply[1] == request[1] && reply[7] == 3 && reply[8] == 4 &&
           reply[9] * 256 + reply[10] == first && reply[11] * 256 + reply[12] == first + 1;
}

long RssKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // rfind at position 0 is a prefix test; stol skips the spaces after the label and stops at
        // " kB". A missing line yields 0.
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

// What a misbehaving master does, one after the other until the end.
void BadMaster(quint16 port, int kind, Steady::time_point end, std::atomic<long>* rounds) {
    // A seed derived from kind gives each bad master its own random bytes that repeat from run to
    // run.
    std::mt19937 rng(static_cast<unsigned>(kind) * 7919u);
    while (Steady::now() < end) {
        const int fd = Connect(port);
        if (fd < 0) {
            // A failed connect is retried at once until the end time.
            continue;
        }
        std::uint8_t bytes[600];
        for (auto& b : bytes) {
            b = static_cast<std::uint8_t>(rng());
        }
        switch (kind % 5) {
        case 0: // garbage
            ::send(fd, bytes, 1 + rng() % sizeof bytes, MSG_NOSIGNAL);
            break;
        case 1: { // half a frame, then gone
            // A header announcing six more bytes and only the unit byte after it.
            const std::uint8_t half[7] = {0, 1, 0, 0, 0, 6, 1};
            ::send(fd, half, sizeof half, MSG_NOSIGNAL);
            break;
        }
        case 2: { // a length field no frame can have
            const std::uint8_t big[6] = {0, 1, 0, 0, 0x01, 0x2C};
            ::send(fd, big, sizeof big, MSG_NOSIGNAL);
            std::uint8_t sink[16];
            ::recv(fd, sink, sizeof sink, 0); // the slave closes it
            break;
        }
        case 3: { // reset in the middle of a request
            const std::uint8_t part[9] = {0, 2, 0, 0, 0, 6, 1, 3, 0};
            ::send(fd, part, sizeof part, MSG_NOSIGNAL);
            // SO_LINGER on with a zero time-out makes the close below send a reset instead of a
            // normal shutdown.
            linger reset{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            break;
        }
        default: // an oversized write of registers that fits no frame, then close
            // Sets the length field to 254, and exactly 6 + 254 = 260 bytes of otherwise random
            // content are sent.
            bytes[4] = 0;
            bytes[5] = 254;
            ::send(fd, bytes, 260, MSG_NOSIGNAL);
            break;
        }
        ::close(fd);
        ++*rounds;
        // A 5 ms pause between rounds paces the reconnects.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

// The slave simulator left running against many masters, some of them broken.
class SoakTest : public QObject {
    Q_OBJECT

    static std::unique_ptr<TMainForm> Slave(quint16 port) {
        auto form = std::make_unique<TMainForm>();
        // Register n holds n for 1 to 200, which is what GoodRequest checks against.
        for (int n = 1; n <= 200; ++n) {
            form->Store().SetReg(T::HoldingRegTable, 1, n, n);
        }
        Configure(*form, false, ProtocolTcp, port);
        form->show();
        return form;
    }

private slots:
    void FiftyMastersForAMinute() {
        const quint16 port = FreePort();
        auto slave = Slave(port);
        // A positive environment value replaces the default of 60 seconds.
        const auto seconds =
            std::chrono::seconds(qEnvironmentVariableIntValue("TARRABEL_SOAK_SECONDS") > 0
                                     ? qEnvironmentVariableIntValue("TARRABEL_SOAK_SECONDS")
                                     : 60);
        const Steady::time_point end = Steady::now() + seconds;
        std::atomic<long> answered{0};
        std::atomic<long> wrong{0};
        std::atomic<long> badRounds{0};
        std::atomic<int> finished{0};
        std::vector<std::thread> masters;
        // Each good master keeps one connection and stops at its first failed exchange, so any
        // failure leaves wrong above zero.
        for (int m = 0; m < 40; ++m) {
            masters.emplace_back([&, m] {
                const int fd = Connect(port);
                if (fd < 0) {
                    ++wrong;
                    ++finished;
                    return;
                }
                // Ids start at m * 1000 so threads use different transaction ranges; start = (id %
                // 50) * 2 stays even within 0..98, e.g. id 1003 reads from start 6.
                std::uint16_t id = static_cast<std::uint16_t>(m * 1000);
                while (Steady::now() < end) {
                    if (GoodRequest(fd, id, static_cast<std::uint16_t>((id % 50) * 2))) {
                        ++answered;
                    } else {
                        ++wrong;
                        break;
                    }
                    ++id;
                }
                ::close(fd);
                ++finished;
            });
        }
        // Kinds 0 to 9 run each of the five behaviours twice with different seeds.
        for (int m = 0; m < 10; ++m) {
            masters.emplace_back([&, m] {
                BadMaster(port, m, end, &badRounds);
                ++finished;
            });
        }
        // Connections that stay idle, or send one byte and stop, all along.
        std::vector<int> stuck;
        for (int i = 0; i < 5; ++i) {
            stuck.push_back(Connect(port));
            // Indices 1 and 3 send a single byte; the other three stay silent.
            if (i % 2 == 1) {
                const std::uint8_t one = 0;
                ::send(stuck.back(), &one, 1, MSG_NOSIGNAL);
            }
        }

        // The window must stay responsive while the slave is busy: its timers keep firing.
        QTimer tick;
        Steady::time_point lastTick = Steady::now();
        double longestGapMs = 0;
        // The longest gap between ticks of a 10 ms timer measures how long the event loop was held
        // up.
        connect(&tick, &QTimer::timeout, this, [&] {
            const Steady::time_point now = Steady::now();
            longestGapMs = std::max(
                longestGapMs, std::chrono::duration<double, std::milli>(now - lastTick).count());
            lastTick = now;
        });
        tick.start(10);
        const QString statusBefore = slave->findChild<QLineEdit*>("TxtStatus")->text();
        int statusChanges = 0;
        QString lastStatus = statusBefore;

        long rssStart = 0;
        // The slave is served only while this loop pumps events, at most 20 ms per turn; the
        // status line is sampled each turn.
        while (Steady::now() < end) {
            const QString status = slave->findChild<QLineEdit*>("TxtStatus")->text();
            if (status != lastStatus) {
                ++statusChanges;
                lastStatus = status;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // end - seconds is the start time, so RSS is taken once, five seconds in.
            if (rssStart == 0 && Steady::now() > end - seconds + std::chrono::seconds(5)) {
                rssStart = RssKb(); // after the warm-up
            }
        }
        tick.stop();
        // The threads finish their last exchange while the slave still serves them.
        QVERIFY(
            WaitFor([&] { return finished.load() == static_cast<int>(masters.size()); }, 15000));
        for (auto& t : masters) {
            t.join();
        }
        const long rssEnd = RssKb();
        for (int fd : stuck) {
            ::close(fd);
        }
        qInfo("answered %ld requests of well-behaved masters, %ld broken rounds, RSS %ld kB -> %ld "
              "kB; longest pause of a 10 ms timer %.1f ms, status line changed %d times",
              answered.load(), badRounds.load(), rssStart, rssEnd, longestGapMs, statusChanges);
        // Any failed exchange, or any good master unable to connect, fails here.
        QCOMPARE(wrong.load(), 0L);
        QVERIFY(answered > 1000);
        QVERIFY(badRounds > 100);
        QVERIFY(slave->Links().Server().IsListening());
        // The gap stays far above the 10 ms period only if the event loop was blocked.
        QVERIFY2(longestGapMs < 150, qPrintable(QString::number(longestGapMs)));
        QVERIFY(statusChanges > 10);
#if !defined(__SANITIZE_ADDRESS__)
        // (Under AddressSanitizer freed memory waits in its quarantine: RSS tells nothing there.)
        QVERIFY(rssEnd - rssStart < 30 * 1024);
#endif
        // Still serving.
        const quint16 p = port;
        std::atomic<bool> ok{false};
        // A fresh connection after the load must still get a correct reply: start 10 returns 11
        // and 12.
        std::thread late([&] {
            const int fd = Connect(p);
            ok = fd >= 0 && GoodRequest(fd, 7, 10);
            ::close(fd);
        });
        QVERIFY(WaitFor([&] { return ok.load(); }, 3000));
        late.join();
    }

    void StuckConnectionsDoNotSlowTheOthers() {
        const quint16 port = FreePort();
        auto slave = Slave(port);
        // The median round trip of `count` requests from one well-behaved master.
        auto timeRequests = [&](int count) {
            std::vector<double> times;
            std::atomic<bool> ok{true};
            std::atomic<bool> done{false};
            std::thread master([&] {
                const int fd = Connect(port);
                for (int i = 0; i < count; ++i) {
                    const auto start = Steady::now();
                    if (!GoodRequest(fd, static_cast<std::uint16_t>(i), 4)) {
                        ok = false;
                        break;
                    }
                    times.push_back(
                        std::chrono::duration<double, std::milli>(Steady::now() - start).count());
                }
                ::close(fd);
                done = true;
            });
            // As in the first test, the slave must keep serving while this thread waits, so the
            // wait goes through WaitFor and join comes after.
            WaitFor([&] { return done.load(); }, 60000);
            master.join();
            if (!ok || times.empty()) {
                return 1e9;
            }
            std::sort(times.begin(), times.end());
            // For 2000 sorted times the median is the element at index 1000.
            return times[times.size() / 2];
        };
        const double alone = timeRequests(2000);
        std::vector<int> stuck;
        for (int i = 0; i < 20; ++i) {
            stuck.push_back(Connect(port));
            // Even indices send one byte, leaving ten idle connections and ten with a started
            // frame.
            if (i % 2 == 0) {
                const std::uint8_t one = 0;
                ::send(stuck.back(), &one, 1, MSG_NOSIGNAL);
            }
        }
        // Gives the slave 100 ms to accept the stuck connections before timing again.
        QTest::qWait(100);
        const double withStuck = timeRequests(2000);
        for (int fd : stuck) {
            ::close(fd);
        }
        qInfo("median round trip %.3f ms alone, %.3f ms beside 20 stuck connections", alone,
              withStuck);
        // Allows three times the lone median plus 2 ms; a 0.1 ms median allows up to 2.3 ms.
        QVERIFY(withStuck < 3 * alone + 2.0);
    }
};

} // namespace tarrabel

QTEST_MAIN(tarrabel::SoakTest)
#include "SoakTest.moc"
