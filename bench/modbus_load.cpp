// Load for a Modbus TCP slave: M masters (one thread and one connection each), each with one
// request in flight, for a given time. Prints requests per second and round-trip percentiles.
//
//   modbus_load HOST PORT MASTERS SECONDS FUNCTION
//   FUNCTION: read-regs (100 holding registers, fc 3), write-regs (100 registers, fc 16),
//             read-coils (2000 coils, fc 1)
#include <modbus/modbus.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Each master writes only its own Result, and main reads it after join, so no locking is needed.
// An errors value of -1 means the connection failed; otherwise it counts failed requests. Only
// successful requests add a latency.
struct Result {
    std::vector<double> latenciesUs;
    long errors = 0;
};

void Master(const char* host, int port, const std::string& function, Clock::time_point end,
            Result* result) {
    // Every call below blocks until the reply or the timeout, which keeps exactly one request in
    // flight per connection, addressed to unit 1.
    modbus_t* ctx = modbus_new_tcp(host, port);
    modbus_set_slave(ctx, 1);
    // The timeout is 2 seconds and 0 microseconds, so a failed request costs at most that much.
    modbus_set_response_timeout(ctx, 2, 0);
    if (modbus_connect(ctx) < 0) {
        result->errors = -1;
        return;
    }
    // There is room for 125 registers, but only the first 100 are sent or read.
    std::vector<uint16_t> regs(125);
    std::vector<uint8_t> bits(2000);
    for (int i = 0; i < 100; ++i) {
        regs[i] = static_cast<uint16_t>(i);
    }
    // The deadline is checked only before each request, so a run can overrun it by up to one
    // response timeout.
    while (Clock::now() < end) {
        const auto start = Clock::now();
        int rc;
        if (function == "write-regs") {
            rc = modbus_write_registers(ctx, 0, 100, regs.data());
        } else if (function == "read-coils") {
            rc = modbus_read_bits(ctx, 0, 2000, bits.data());
        } else {
            rc = modbus_read_registers(ctx, 0, 100, regs.data());
        }
        const auto stop = Clock::now();
        if (rc < 0) {
            ++result->errors;
            // Discards any late bytes of the failed exchange so they are not taken as the next
            // reply. Failures add no latency.
            modbus_flush(ctx);
            continue;
        }
        result->latenciesUs.push_back(
            std::chrono::duration<double, std::micro>(stop - start).count());
    }
    modbus_close(ctx);
    modbus_free(ctx);
}

double Percentile(std::vector<double>& v, double p) {
    if (v.empty()) {
        return 0;
    }
    // k is floor(p·n), clamped to the last index. For example, n = 200 and p = 0.99 give k = 198.
    // nth_element reorders v, which is harmless because every call only selects.
    const std::size_t k = std::min(v.size() - 1, static_cast<std::size_t>(p * v.size()));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: modbus_load HOST PORT MASTERS SECONDS FUNCTION\n");
        return 2;
    }
    const char* host = argv[1];
    const int port = std::atoi(argv[2]);
    const int masters = std::atoi(argv[3]);
    const double seconds = std::atof(argv[4]);
    const std::string function = argv[5];
    // The deadline is computed once, before any thread starts, so all masters stop together.
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(seconds));
    std::vector<Result> results(static_cast<std::size_t>(masters));
    std::vector<std::thread> threads;
    for (int m = 0; m < masters; ++m) {
        // The results vector is sized before any thread starts, so these element pointers stay
        // valid.
        threads.emplace_back(Master, host, port, function, end,
                             &results[static_cast<std::size_t>(m)]);
    }
    for (auto& t : threads) {
        t.join();
    }
    std::vector<double> all;
    long errors = 0;
    for (auto& r : results) {
        // A single master that could not connect invalidates the whole run.
        if (r.errors < 0) {
            std::fprintf(stderr, "a master could not connect\n");
            return 1;
        }
        errors += r.errors;
        all.insert(all.end(), r.latenciesUs.begin(), r.latenciesUs.end());
    }
    // The rate uses the requested duration, not the measured elapsed time.
    const double rps = static_cast<double>(all.size()) / seconds;
    const double p50 = Percentile(all, 0.50);
    const double p99 = Percentile(all, 0.99);
    std::printf("function=%s masters=%d requests=%zu errors=%ld rps=%.0f p50_us=%.1f p99_us=%.1f\n",
                function.c_str(), masters, all.size(), errors, rps, p50, p99);
    // The exit status is nonzero if any request failed.
    return errors == 0 ? 0 : 1;
}
