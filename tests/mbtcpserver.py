#!/usr/bin/python3
# pymodbus's Modbus TCP server as an outside gateway for the tests: a model
# 740 detector's holding registers at each unit id given, on 127.0.0.1:PORT.
#   mbtcpserver.py PORT UNIT...
import logging
import sys

from pymodbus.datastore import (ModbusSequentialDataBlock, ModbusServerContext,
                                ModbusSlaveContext)
from pymodbus.server import StartTcpServer


def detector740(serial_lo):
    # Register 0 the interface word (its address, 19200 baud, even parity),
    # 4 the range x100, 5 and 6 the serial number (6: the model's code),
    # 7 to 9 magnetic calibration and the thresholds x100.
    values = [0] * 32
    values[4] = 440
    values[5] = serial_lo
    values[6] = 0x046A
    values[7], values[8], values[9] = 220, 44, 88
    return values


def main():
    port = int(sys.argv[1])
    units = [int(u) for u in sys.argv[2:]] or [1]
    slaves = {}
    for i, unit in enumerate(units):
        values = detector740(0x1234 + i)
        values[0] = unit << 8 | 0x65
        slaves[unit] = ModbusSlaveContext(hr=ModbusSequentialDataBlock(0, values), zero_mode=True)
    context = ModbusServerContext(slaves=slaves, single=False)
    logging.basicConfig(level=logging.ERROR)
    print("mbtcpserver: listening", flush=True)
    StartTcpServer(context=context, address=("127.0.0.1", port))


main()
