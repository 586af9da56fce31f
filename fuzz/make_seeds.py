"""Writes the seed corpora of the fuzz targets from frames the tests use.

    /usr/bin/python3 make_seeds.py        (writes corpus/<target>/...)
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def crc(data):
    c = 0xFFFF
    for b in data:
        c ^= b
        for _ in range(8):
            c = (c >> 1) ^ 0xA001 if c & 1 else c >> 1
    return bytes([c & 0xFF, c >> 8])


def rtu(hexa):
    b = bytes.fromhex(hexa)
    return b + crc(b)


def ascii_frame(hexa):
    b = bytes.fromhex(hexa)
    return (":" + b.hex().upper() + "%02X" % ((-sum(b)) & 0xFF) + "\r\n").encode()


def chunks(data, size=64):
    out = b""
    for i in range(0, len(data), size):
        part = data[i:i + size]
        out += bytes([len(part) - 1]) + part
    return out


def master_descriptor(slot=0, address=1, poll=5, write=0, regtype=3, start=1, length=2,
                      chunk_start=1, chunk_count=2, write_start=1, write_count=0, f6=0):
    return (struct.pack(">H", slot) + bytes([address]) + struct.pack(">H", poll) +
            bytes([write, regtype]) + struct.pack(">HHHHHH", start - 1, length, chunk_start - 1,
                                                 chunk_count, write_start - 1, write_count) +
            bytes([f6]))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# Master: a request descriptor, then the response in reads.
write("fuzz_master_rtu", "read_two", master_descriptor() + chunks(rtu("01 03 04 00 0A 01 02"), 3))
write("fuzz_master_rtu", "exception", master_descriptor() + chunks(rtu("01 83 02")))
write("fuzz_master_rtu", "coils", master_descriptor(regtype=0, length=10) +
      chunks(rtu("01 01 02 CD 01")))
write("fuzz_master_tcp", "read_two", master_descriptor() +
      chunks(bytes.fromhex("00 05 00 00 00 07 01 03 04 00 0A 01 02"), 5))
write("fuzz_master_tcp", "write_ack", master_descriptor(write=1, write_count=3) +
      chunks(bytes.fromhex("00 05 00 00 00 06 01 10 00 00 00 03")))
write("fuzz_master_ascii", "read_two", master_descriptor() +
      chunks(ascii_frame("01 03 04 00 0A 01 02"), 7))
write("fuzz_master_ascii", "exception", master_descriptor() + chunks(ascii_frame("01 83 02")))

# Slave: five addresses and the broadcast option, then reads as (control, length, bytes).
def slave_reads(data, size=64, control=1):
    out = b""
    for i in range(0, len(data), size):
        part = data[i:i + size]
        out += bytes([control, len(part) - 1]) + part
    return out


addresses = bytes([1, 2, 3, 4, 5, 1])
write("fuzz_slave_rtu", "read", addresses + slave_reads(rtu("01 03 00 00 00 0A"), 3))
write("fuzz_slave_rtu", "write_regs", addresses + slave_reads(rtu("01 10 00 00 00 02 04 00 0A 01 02")))
write("fuzz_slave_rtu", "coils", addresses + slave_reads(rtu("01 0F 00 00 00 0A 02 FF 03")))
write("fuzz_slave_ascii", "read", addresses + slave_reads(ascii_frame("01 03 00 00 00 0A"), 5))
write("fuzz_slave_ascii", "write_coil", addresses + slave_reads(ascii_frame("01 05 00 03 FF 00")))
write("fuzz_slave_tcp", "two_connections", addresses +
      slave_reads(bytes.fromhex("00 11 00 00 00 06 01 03 00 00 00 02"), 5, 1) +
      slave_reads(bytes.fromhex("00 12 00 00 00 06 02 01 00 00 00 10"), 7, 2))
write("fuzz_slave_tcp", "write_regs", addresses +
      slave_reads(bytes.fromhex("00 01 00 00 00 0B 01 10 00 00 00 02 04 00 0A 01 02")))

# Configuration file: the settings, addresses, pages and a short block.
lines = ["SLAVE", "TCP", "3", "19200", "7", "E", "2", "250", "10.0.0.7", "1502",
         "".join("%8d" % a for a in (1, 2, 3, 4, 5))]
lines += ["%8d%8d%8d%8d" % (1, 100, 0, 3)] * 20
lines += [";COILS  ", "%8d%8d" % (32769, 5), ";HOLDREG", "%8d" % 7,
          "BROARDCASTTOFIRST:FALSE", "FUNC6:TRUE", "PAGEADDRPOINTER:0302"]
write("fuzz_config", "small", "".join(l + "\r\n" for l in lines).encode())

# Values: a format byte, then the text.
for i, (fmt, text) in enumerate([(0, "123"), (1, "-40000"), (2, "ff"), (3, "70000"),
                                 (5, "80000000"), (7, "1.1"), (8, "-2.5e-3"), (9, "1")]):
    write("fuzz_values", "value%d" % i, bytes([fmt]) + text.encode())
