// A Modbus peer built on libmodbus, for interoperability tests: a slave that serves a fixed
// pattern, or a master that exercises every function against a slave holding the pattern below
// and checks every reply.
//
//   modbus_peer slave-tcp PORT        modbus_peer master-tcp HOST PORT
//   modbus_peer slave-rtu DEVICE      modbus_peer master-rtu DEVICE
//
// The pattern, by 0-based address i: holding register i = 1000 + 3i, input register i = 500 + i,
// coil i = (i % 3 == 0), discrete input i = (i % 2 == 0).
#include <modbus/modbus.h>
#include <sys/select.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Number of holding and input registers served; the highest address Exercise reads or writes is
// 162, which is inside this range.
constexpr int kPoints = 200;
// Number of coils and discrete inputs served; Exercise reads at most up to address 190.
constexpr int kBits = 2000; // a whole read of coils

// Shared by Check and Exercise; any failure makes the master exit with 1.
int failures = 0;

// Logs a failed check with its detail, usually the index, and counts it. The appended text
// describes whatever errno holds at that moment.
void Check(bool ok, const char* what, int detail = 0) {
    if (!ok) {
        std::fprintf(stderr, "FAIL: %s (%d) %s\n", what, detail, modbus_strerror(errno));
        ++failures;
    }
}

// Allocates the mapping with libmodbus and fills it with the pattern, so every slave instance
// serves the same values; the largest register, 1000 + 3 * 199 = 1597, fits in 16 bits.
modbus_mapping_t* PatternMapping() {
    modbus_mapping_t* m = modbus_mapping_new(kBits, kBits, kPoints, kPoints);
    for (int i = 0; i < kPoints; ++i) {
        m->tab_registers[i] = static_cast<uint16_t>(1000 + 3 * i);
        m->tab_input_registers[i] = static_cast<uint16_t>(500 + i);
    }
    for (int i = 0; i < kBits; ++i) {
        m->tab_bits[i] = (i % 3 == 0) ? 1 : 0;
        m->tab_input_bits[i] = (i % 2 == 0) ? 1 : 0;
    }
    return m;
}

// One thread serves every TCP client through one context. select waits on the listener and all
// accepted sockets, and modbus_set_socket points the context at the ready socket before it
// receives and replies. All clients share one mapping, so a write by one client is seen by the
// others.
int ServeTcp(int port) {
    modbus_t* ctx = modbus_new_tcp(nullptr, port);
    modbus_mapping_t* mapping = PatternMapping();
    const int listener = modbus_tcp_listen(ctx, 8);
    if (listener < 0) {
        std::perror("listen");
        return 2;
    }
    // Printed and flushed only after the socket listens, so a process reading this output can
    // start the master at that point.
    std::printf("listening\n");
    std::fflush(stdout);
    fd_set all;
    FD_ZERO(&all);
    FD_SET(listener, &all);
    int maxFd = listener;
    uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    for (;;) {
        // select overwrites the set it is given, so each round works on a copy of all.
        fd_set ready = all;
        if (select(maxFd + 1, &ready, nullptr, nullptr, nullptr) < 0) {
            return 2;
        }
        for (int fd = 0; fd <= maxFd; ++fd) {
            if (!FD_ISSET(fd, &ready)) {
                continue;
            }
            if (fd == listener) {
                const int client = modbus_tcp_accept(ctx, const_cast<int*>(&listener));
                if (client >= 0) {
                    FD_SET(client, &all);
                    maxFd = client > maxFd ? client : maxFd;
                }
                continue;
            }
            modbus_set_socket(ctx, fd);
            // A zero length keeps the connection open and sends no reply. A negative length, from
            // an error or a closed peer, closes the socket and removes it from the set.
            const int length = modbus_receive(ctx, query);
            if (length > 0) {
                modbus_reply(ctx, query, length, mapping);
            } else if (length < 0) {
                close(fd);
                FD_CLR(fd, &all);
            }
        }
    }
}

int ServeRtu(const char* device) {
    // The line runs at 19200 baud with no parity, 8 data bits and 1 stop bit, and the slave
    // answers address 1; master-rtu in main uses the same line settings.
    modbus_t* ctx = modbus_new_rtu(device, 19200, 'N', 8, 1);
    modbus_set_slave(ctx, 1);
    if (modbus_connect(ctx) < 0) {
        std::perror("connect");
        return 2;
    }
    modbus_mapping_t* mapping = PatternMapping();
    std::printf("listening\n");
    std::fflush(stdout);
    uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
    for (;;) {
        const int length = modbus_receive(ctx, query);
        if (length > 0) {
            modbus_reply(ctx, query, length, mapping);
        }
    }
}

// Every function once, each reply checked against the pattern or against what was written.
int Exercise(modbus_t* ctx) {
    modbus_set_slave(ctx, 1);
    // Two-second reply timeout, so a silent slave produces failed checks instead of a hang.
    modbus_set_response_timeout(ctx, 2, 0);
    if (modbus_connect(ctx) < 0) {
        std::perror("connect");
        return 2;
    }
    // 125 registers and 2000 bits are the largest single reads Modbus allows, so one buffer of
    // each holds any reply here.
    std::vector<uint16_t> regs(125);
    std::vector<uint8_t> bits(2000);

    Check(modbus_read_registers(ctx, 0, 100, regs.data()) == 100, "fc3 read 100");
    for (int i = 0; i < 100; ++i) {
        Check(regs[i] == 1000 + 3 * i, "fc3 value", i);
    }
    Check(modbus_read_input_registers(ctx, 0, 10, regs.data()) == 10, "fc4 read");
    for (int i = 0; i < 10; ++i) {
        Check(regs[i] == 500 + i, "fc4 value", i);
    }
    Check(modbus_read_bits(ctx, 0, 37, bits.data()) == 37, "fc1 read");
    for (int i = 0; i < 37; ++i) {
        Check(bits[i] == (i % 3 == 0), "fc1 value", i);
    }
    Check(modbus_read_input_bits(ctx, 0, 20, bits.data()) == 20, "fc2 read");
    for (int i = 0; i < 20; ++i) {
        Check(bits[i] == (i % 2 == 0), "fc2 value", i);
    }
    Check(modbus_write_register(ctx, 150, 0xBEEF) == 1, "fc6 write");
    const uint16_t values[3] = {7, 8, 9};
    Check(modbus_write_registers(ctx, 160, 3, values) == 3, "fc16 write");
    // Thirteen registers from 150 cover both writes: regs[0] is address 150 and regs[10..12] are
    // addresses 160..162.
    Check(modbus_read_registers(ctx, 150, 13, regs.data()) == 13, "fc3 read back");
    Check(regs[0] == 0xBEEF, "fc6 stored");
    Check(regs[10] == 7 && regs[11] == 8 && regs[12] == 9, "fc16 stored");
    Check(modbus_write_bit(ctx, 190, 1) == 1, "fc5 write");
    const uint8_t coils[10] = {1, 0, 1, 1, 0, 0, 1, 1, 1, 0};
    Check(modbus_write_bits(ctx, 170, 10, coils) == 10, "fc15 write");
    // Twenty-one coils from 170 cover both writes: bits[0..9] are addresses 170..179 and bits[20]
    // is address 190.
    Check(modbus_read_bits(ctx, 170, 21, bits.data()) == 21, "fc1 read back");
    for (int i = 0; i < 10; ++i) {
        Check(bits[i] == coils[i], "fc15 stored", i);
    }
    Check(bits[20] == 1, "fc5 stored");
    // A maximum-size read, where only the returned count is checked.
    Check(modbus_read_registers(ctx, 0, 125, regs.data()) == 125, "fc3 read 125");
    modbus_close(ctx);
    modbus_free(ctx);
    std::printf("%s\n", failures == 0 ? "all replies checked" : "failures");
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // Each mode needs an exact argument count; std::atoi turns a non-numeric port into 0.
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "slave-tcp" && argc == 3) {
        return ServeTcp(std::atoi(argv[2]));
    }
    if (mode == "slave-rtu" && argc == 3) {
        return ServeRtu(argv[2]);
    }
    if (mode == "master-tcp" && argc == 4) {
        return Exercise(modbus_new_tcp(argv[2], std::atoi(argv[3])));
    }
    if (mode == "master-rtu" && argc == 3) {
        return Exercise(modbus_new_rtu(argv[2], 19200, 'N', 8, 1));
    }
    std::fprintf(stderr, "usage: modbus_peer slave-tcp PORT | slave-rtu DEVICE | "
                         "master-tcp HOST PORT | master-rtu DEVICE\n");
    return 2;
}
