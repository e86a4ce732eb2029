#!/usr/bin/env python3
"""Writes DEMO.LZH: a level-0 LZH archive with stored (-lh0-) members, as DOS LHA 2.x lays them out."""
import struct
import sys


def crc16(data):
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def dos_date(year, month, day):
    return ((year - 1980) << 9) | (month << 5) | day


def member(name, data, date):
    name = name.encode("ascii")
    body = b"-lh0-" + struct.pack("<IIHHBB", len(data), len(data), 0, date, 0x20, 0)
    body += bytes([len(name)]) + name + struct.pack("<H", crc16(data))
    header = bytes([len(body), sum(body) & 0xFF]) + body
    return header + data


def main(path):
    diz = b"LZH SAMPLE - stored by a level-0 header\r\n\r\n  second line, indented\r\n"
    notes = b"Notes for the LZH sample.\r\n"
    archive = member("FILE_ID.DIZ", diz, dos_date(1995, 7, 4))
    archive += member("NOTES.TXT", notes, dos_date(1994, 2, 28))
    archive += b"\x00"
    with open(path, "wb") as out:
        out.write(archive)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "DEMO.LZH")
