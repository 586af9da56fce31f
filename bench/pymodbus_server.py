"""A plain pymodbus TCP server for the throughput comparison: 2000 coils, 200 registers.

    /usr/bin/python3 pymodbus_server.py PORT
"""
import logging
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server import StartTcpServer


def main():
    port = int(sys.argv[1])
    logging.basicConfig(level=logging.ERROR)
    slave = ModbusSlaveContext(di=ModbusSequentialDataBlock(0, [0] * 2001),
                               co=ModbusSequentialDataBlock(0, [i % 3 == 0 for i in range(2001)]),
                               hr=ModbusSequentialDataBlock(0, [1000 + 3 * i for i in range(201)]),
                               ir=ModbusSequentialDataBlock(0, [0] * 201))
    context = ModbusServerContext(slaves=slave, single=True)
    print("listening", flush=True)
    StartTcpServer(context=context, address=("127.0.0.1", port))


if __name__ == "__main__":
    main()
