"""Writes the configuration file of a program just started (master, RTU, all tables zero) with
the IP address 10.0.0.7, from the file format alone: the golden copy the save test compares with.

    /usr/bin/python3 make_startup_cfg.py > startup.cfg
"""
import sys

lines = ["MASTER", "RTU", "1", "9600", "8", "N", "1", "1000", "10.0.0.7", "502"]
lines.append("".join("%8d" % a for a in range(1, 6)))
lines += ["%8d%8d%8d%8d" % (1, 100, 0, 3)] * 20
for slot in range(5):
    for header, cells in ((";COILS  ", 4096), (";INPSTAT", 4096), (";INPREGS", 65535),
                          (";HOLDREG", 65535)):
        lines.append(header)
        for first in range(0, cells, 8):
            lines.append("%8d" % 0 * min(8, cells - first))
lines += ["BROARDCASTTOFIRST:TRUE", "FUNC6:FALSE"]
lines += ["PAGEADDRPOINTER:%.2d%.2d" % (p, 0) for p in range(1, 21)]
sys.stdout.buffer.write("".join(line + "\r\n" for line in lines).encode("ascii"))
