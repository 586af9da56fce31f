#pragma once

#include <string>
#include <vector>

namespace tarrabel {

// Serial ports are chosen by number, as the configuration file stores them. A fixed table gives
// each number a device by family, so the same adapter always gets the same number and files move
// between machines:
//
//    1 .. 16   /dev/ttyS0 .. /dev/ttyS15      on-board UARTs (1 is the first, as COM1)
//   17 .. 32   /dev/ttyUSB0 .. /dev/ttyUSB15  USB serial adapters
//   33 .. 48   /dev/ttyACM0 .. /dev/ttyACM15  USB CDC devices
//   49 .. 56   /dev/ttyAMA0 .. /dev/ttyAMA7   SoC UARTs (Raspberry Pi and the like)
//   57 .. 64   /dev/rfcomm0 .. /dev/rfcomm7   Bluetooth serial
//   65 .. 80   /tmp/ttyV0 .. /tmp/ttyV15      virtual cables (socat pty pairs linked there)
//   81 .. 99   /dev/pts/0 .. /dev/pts/18      pseudo-terminals by their own name
constexpr int kFirstPortNumber = 1;
constexpr int kLastPortNumber = 99;

// The device of a port number; empty outside 1..99.
std::string PortDevice(int number);

// The numbers whose device exists on this machine, in ascending order.
std::vector<int> PortsPresent();

} // namespace tarrabel
