#!/usr/bin/python3
"""A pymodbus RTU slave with a device identification, serving the device
named on the command line at 9600 8N1 as slave 1, for the interoperation
test of function 43 / MEI 14."""
import sys

from pymodbus.datastore import (ModbusSequentialDataBlock, ModbusServerContext,
                                ModbusSlaveContext)
from pymodbus.device import ModbusDeviceIdentification
from pymodbus.server import StartSerialServer
from pymodbus.transaction import ModbusRtuFramer


def main():
    block = ModbusSequentialDataBlock(0, [0] * 100)
    context = ModbusServerContext(
        slaves=ModbusSlaveContext(di=block, co=block, hr=block, ir=block), single=True)
    identity = ModbusDeviceIdentification(info_name={
        "VendorName": "Pymodbus Vendor",
        "ProductCode": "PM-43",
        "MajorMinorRevision": "3.0.0",
        "VendorUrl": "https://pymodbus.example",
        "ProductName": "Pymodbus Server",
        "ModelName": "Model 14",
        "UserApplicationName": "Interop",
    })
    StartSerialServer(context=context, identity=identity, framer=ModbusRtuFramer,
                      port=sys.argv[1], baudrate=9600, bytesize=8, parity="N", stopbits=1)


if __name__ == "__main__":
    main()
