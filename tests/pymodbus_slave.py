#!/usr/bin/python3
"""A pymodbus slave with a device identification, for the interoperation
tests: function 43 / MEI 14, and the input registers that pymodbus's payload
builder fills with the values of PAYLOAD in each byte order. As slave 1 it
serves

  DEVICE               the device in RTU at 9600 8N1,
  --ascii DEVICE       the device in Modbus ASCII at 9600 8N1 (pyserial
                       refuses a pseudo-terminal the 7 data bits and the
                       parity that it does not keep),
  --udp PORT           127.0.0.1:PORT over UDP, MBAP in each datagram,
  --udp PORT --rtu     the same with RTU frames in the datagrams."""
import sys

from pymodbus.constants import Endian
from pymodbus.datastore import (ModbusSequentialDataBlock, ModbusServerContext,
                                ModbusSlaveContext)
from pymodbus.device import ModbusDeviceIdentification
from pymodbus.payload import BinaryPayloadBuilder

# Each order's values from input register 20 * order on: ABCD(EFGH), then
# the words swapped (CDAB), the bytes swapped (BADC), both (DCBA); the text
# after them at 80.
ORDERS = [(Endian.Big, Endian.Big), (Endian.Big, Endian.Little),
          (Endian.Little, Endian.Big), (Endian.Little, Endian.Little)]


def payload():
    registers = []
    for byteorder, wordorder in ORDERS:
        builder = BinaryPayloadBuilder(byteorder=byteorder, wordorder=wordorder)
        builder.add_64bit_uint(0xFEDCBA9876543210)
        builder.add_64bit_int(-0x0123456789ABCDEF)
        builder.add_64bit_float(3.141592653589793)
        builder.add_32bit_uint(4000000000)
        builder.add_32bit_int(-123456789)
        builder.add_32bit_float(-1250.5)
        registers += builder.to_registers() + [0, 0]
    builder = BinaryPayloadBuilder()
    builder.add_string(b"Seriennr. 4711\0\0")
    return registers + builder.to_registers()
from pymodbus.server import StartSerialServer, StartUdpServer
from pymodbus.transaction import (ModbusAsciiFramer, ModbusRtuFramer,
                                  ModbusSocketFramer)


def main():
    block = ModbusSequentialDataBlock(0, [0] * 100)
    # pymodbus counts the addresses of its store from 1: a read of input
    # register 0 gets the block's second value.
    inputs = ModbusSequentialDataBlock(0, [0] + payload())
    context = ModbusServerContext(
        slaves=ModbusSlaveContext(di=block, co=block, hr=block, ir=inputs), single=True)
    identity = ModbusDeviceIdentification(info_name={
        "VendorName": "Pymodbus Vendor",
        "ProductCode": "PM-43",
        "MajorMinorRevision": "3.0.0",
        "VendorUrl": "https://pymodbus.example",
        "ProductName": "Pymodbus Server",
        "ModelName": "Model 14",
        "UserApplicationName": "Interop",
    })
    args = sys.argv[1:]
    if args[0] == "--udp":
        framer = ModbusRtuFramer if "--rtu" in args else ModbusSocketFramer
        StartUdpServer(context=context, identity=identity, framer=framer,
                       address=("127.0.0.1", int(args[1])))
    elif args[0] == "--ascii":
        StartSerialServer(context=context, identity=identity, framer=ModbusAsciiFramer,
                          port=args[1], baudrate=9600, bytesize=8, parity="N", stopbits=1)
    else:
        StartSerialServer(context=context, identity=identity, framer=ModbusRtuFramer,
                          port=args[0], baudrate=9600, bytesize=8, parity="N", stopbits=1)


if __name__ == "__main__":
    main()
