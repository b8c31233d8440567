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
  --udp PORT --rtu     the same with RTU frames in the datagrams,

with files of records and FIFO queues for functions 20, 21 and 24, and the
serial line's state for 07, 11 and 12 that one more option sets up:

  --counters           three counters other than 0, which function 07 tells,
  --events             five events in the event log (function 07 then fails:
                       pymodbus 3.0.0 packs the event count's bit into its
                       status byte too)."""
import struct
import sys

from pymodbus.constants import Endian
from pymodbus.datastore import (ModbusSequentialDataBlock, ModbusServerContext,
                                ModbusSlaveContext)
from pymodbus.device import ModbusControlBlock, ModbusDeviceIdentification
from pymodbus.events import (CommunicationRestartEvent, EnteredListenModeEvent,
                             RemoteSendEvent)
from pymodbus.file_message import (ReadFifoQueueRequest, ReadFifoQueueResponse,
                                   ReadFileRecordRequest, ReadFileRecordResponse)
from pymodbus.pdu import ModbusExceptions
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

# pymodbus 3.0.0 answers functions 20 and 24 from no store: record R of
# file F holds 100 F + R, and the FIFO at each pointer address (from 04DE,
# that of the Modbus specification's example) its values here, given to its
# own responses to encode.
FIFOS = {0x04DE: [], 0x04DF: [0x1234], 0x04E0: list(range(32))}


def read_file_records(request, context=None):
    for record in request.records:
        values = [100 * record.file_number + record.record_number + i
                  for i in range(record.record_length)]
        record.record_data = struct.pack(">%dH" % len(values), *values)
        record.response_length = len(record.record_data) + 1
    return ReadFileRecordResponse(request.records)


def read_fifo_queue(request, context=None):
    values = FIFOS.get(request.address, [])
    if len(values) > 31:
        return request.doException(ModbusExceptions.IllegalValue)
    return ReadFifoQueueResponse(values)


def set_up_line(args):
    control = ModbusControlBlock()
    if "--counters" in args:
        control.Counter.BusCommunicationError = 3
        control.Counter.SlaveNAK = 1
        control.Counter.BusCharacterOverrun = 2
    if "--events" in args:
        control.Counter.BusMessage = 0x0102
        for event in [CommunicationRestartEvent(), EnteredListenModeEvent(),
                      RemoteSendEvent(read=True), RemoteSendEvent(slave_busy=True),
                      RemoteSendEvent(slave_nak=True, listen=True)]:
            control.addEvent(event)
    return [arg for arg in args if arg not in ("--counters", "--events")]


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
    ReadFileRecordRequest.execute = read_file_records
    ReadFifoQueueRequest.execute = read_fifo_queue
    args = set_up_line(sys.argv[1:])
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
