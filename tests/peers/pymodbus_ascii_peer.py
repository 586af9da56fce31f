"""A Modbus ASCII peer on pymodbus, for interoperability tests over a serial line.

    pymodbus_ascii_peer.py slave DEVICE     serves the pattern below as unit 1
    pymodbus_ascii_peer.py master DEVICE    reads and writes a slave holding the pattern

The pattern, by 0-based address i: holding register i = 1000 + 3i, input register i = 500 + i.
"""
import logging
import sys

from pymodbus.transaction import ModbusAsciiFramer


def pattern_context():
    from pymodbus.datastore import (ModbusSequentialDataBlock, ModbusServerContext,
                                    ModbusSlaveContext)
    # Data blocks are addressed from 1 inside pymodbus: put a dummy value at address 0.
    holding = ModbusSequentialDataBlock(0, [0] + [1000 + 3 * i for i in range(200)])
    inputs = ModbusSequentialDataBlock(0, [0] + [500 + i for i in range(200)])
    slave = ModbusSlaveContext(hr=holding, ir=inputs, co=ModbusSequentialDataBlock(0, [0] * 201),
                               di=ModbusSequentialDataBlock(0, [0] * 201))
    return ModbusServerContext(slaves={1: slave}, single=False)


def serve(device):
    from pymodbus.server import StartSerialServer
    print("listening", flush=True)
    StartSerialServer(context=pattern_context(), framer=ModbusAsciiFramer, port=device,
                      baudrate=19200, timeout=0.05)


def exercise(device):
    from pymodbus.client import ModbusSerialClient
    client = ModbusSerialClient(port=device, framer=ModbusAsciiFramer, baudrate=19200, timeout=2)
    if not client.connect():
        print("cannot open", device)
        return 2
    failures = []
    r = client.read_holding_registers(0, 100, slave=1)
    if r.isError() or r.registers != [1000 + 3 * i for i in range(100)]:
        failures.append(("fc3", r))
    r = client.read_input_registers(0, 10, slave=1)
    if r.isError() or r.registers != [500 + i for i in range(10)]:
        failures.append(("fc4", r))
    r = client.write_registers(160, [7, 8, 9], slave=1)
    if r.isError():
        failures.append(("fc16", r))
    r = client.write_register(150, 0xBEEF, slave=1)
    if r.isError():
        failures.append(("fc6", r))
    r = client.read_holding_registers(150, 13, slave=1)
    if r.isError() or r.registers[0] != 0xBEEF or r.registers[10:13] != [7, 8, 9]:
        failures.append(("read back", r))
    r = client.write_coils(170, [True, False, True, True], slave=1)
    if r.isError():
        failures.append(("fc15", r))
    r = client.write_coil(190, True, slave=1)
    if r.isError():
        failures.append(("fc5", r))
    r = client.read_coils(170, 21, slave=1)
    if r.isError() or r.bits[:4] != [True, False, True, True] or not r.bits[20]:
        failures.append(("fc1", r))
    client.close()
    for f in failures:
        print("FAIL", f)
    print("all replies checked" if not failures else "failures", flush=True)
    return 0 if not failures else 1


if __name__ == "__main__":
    logging.basicConfig(level=logging.ERROR)
    if len(sys.argv) != 3 or sys.argv[1] not in ("slave", "master"):
        print(__doc__)
        sys.exit(2)
    sys.exit(serve(sys.argv[2]) if sys.argv[1] == "slave" else exercise(sys.argv[2]))
