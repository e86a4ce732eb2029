#!/usr/bin/env python3
"""Writes the hand-built seeds of the fuzz targets and copies the small real archives.

Run from anywhere: python3 fuzz/seeds/make_seeds.py [corpus directory]. The archives are built
field by field (checksums are left zero: the reader never checks them). Seeds of
fuzz_archive_walk start with one byte choosing the type: 0 ARC, 1 PAK, 2 LZH, 3 ZIP, 4 ZOO, 5 ARJ.
"""
import pathlib
import struct
import sys

HERE = pathlib.Path(__file__).resolve().parent
CORPUS = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else HERE.parents[2] / "shared" / "corpus"

ARC, PAK, LZH, ZIP, ZOO, ARJ = range(6)
DIZ = b"Demo program v1.0\r\n\r\n  for any board\r\n"


def dos_date(year, month, day):
    return ((year - 1980) << 9) | (month << 5) | day


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


# ---- ARC / PAK: 1Ah, method, name[13], packed, date, time, crc, size (not for method 1) ----
def arc_member(name, data, method=2, date=dos_date(1991, 12, 31)):
    header = b"\x1a" + bytes([method]) + name.ljust(13, b"\0")[:13] + u32(len(data)) + u16(date)
    header += u16(0) + u16(0)
    if method != 1:
        header += u32(len(data))
    return header + data


def arc(members):
    return b"".join(members) + b"\x1a\x00"


# ---- LZH: length, checksum, method, packed, size, time, date, attribute, level, name ----
def lzh_member(name, data, level=0, date=dos_date(1994, 3, 15)):
    body = b"-lh0-" + u32(len(data)) + u32(len(data)) + u16(0) + u16(date) + b"\x20"
    body += bytes([level, len(name)]) + name + u16(0)
    if level == 1:
        body += b"M" + u16(0)  # OS id and an empty extended-header chain
    return bytes([len(body), 0]) + body + data


# ---- LZH level 2: whole length, method, packed, size, Unix time, attribute, level, CRC, OS,
# first extended header's length, extended headers (type, data, length of the next) ----
def lzh2_member(extensions, data, time=0x3C305340, length=0):
    chain = b""
    for i, (kind, payload) in enumerate(extensions):
        following = len(extensions[i + 1][1]) + 3 if i + 1 < len(extensions) else 0
        chain += bytes([kind]) + payload + u16(following)
    if 26 + len(chain) < length:
        chain += b"\0" * (length - 26 - len(chain))
    first = len(extensions[0][1]) + 3 if extensions else 0
    header = u16(26 + len(chain)) + b"-lh0-" + u32(len(data)) + u32(len(data)) + u32(time)
    header += b"\x20\x02" + u16(0) + b"U" + u16(first)
    return header + chain + data


# ---- LZH level 3: word size 4, ..., whole length and first length in 32 bits ----
def lzh3_member(name, data, time=0x3C305340):
    chain = b"\x01" + name + u32(0)
    header = u16(4) + b"-lh0-" + u32(len(data)) + u32(len(data)) + u32(time) + b"\x20\x03"
    header += u16(0) + b"U" + u32(32 + len(chain)) + u32(len(chain))
    return header + chain + data


def lzh(members):
    return b"".join(members) + b"\x00"


# ---- ZIP: local headers, central directory, end record ----
def zip64_record(*sizes):
    return u16(1) + u16(8 * len(sizes)) + b"".join(struct.pack("<Q", size) for size in sizes)


# A member is (name, data, date) or (name, data, date, local extra, stored packed, stored size).
def zip_archive(members, central_extra=b""):
    local, central = b"", b""
    for member in members:
        name, data, date = member[:3]
        extra, packed, size = member[3:] if len(member) > 3 else (b"", len(data), len(data))
        fields = u16(10) + u16(0) + u16(0) + u16(0) + u16(date) + u32(0)
        fields += u32(packed) + u32(size) + u16(len(name))
        central += b"PK\x01\x02" + u16(10) + fields + u16(len(central_extra)) + u16(0)
        central += u16(0) + u16(0) + u32(0) + u32(len(local)) + name + central_extra
        local += b"PK\x03\x04" + fields + u16(len(extra)) + name + extra + data
    end = b"PK\x05\x06" + u16(0) + u16(0) + u16(len(members)) + u16(len(members))
    end += u32(len(central)) + u32(len(local)) + u16(0)
    return local + central + end


# ---- ZOO: text, tag, first entry offset; entries chained by absolute offsets ----
ZOO_TAG = b"\xdc\xa7\xc4\xfd"


def zoo(members):
    header = b"ZOO 2.10 Archive.\x1a\0\0" + ZOO_TAG + u32(34) + u32(0xFFFFFFDE) + b"\x02\x00"
    header = header.ljust(34, b"\0")
    out = header
    entry_size = 56
    for i, (name, data, deleted) in enumerate(members):
        here = len(out)
        nxt = here + entry_size + len(data)
        entry = ZOO_TAG + b"\x01\x00" + u32(nxt) + u32(here + entry_size)
        entry += u16(dos_date(2012, 6, 1)) + u16(0) + u16(0) + u32(len(data)) + u32(len(data))
        entry += b"\x02\x00" + bytes([1 if deleted else 0, 0]) + u32(0) + u16(0)
        entry += name.ljust(13, b"\0")[:13]
        out += entry.ljust(entry_size, b"\0") + data
    # The chain ends with an entry whose next offset is 0.
    out += (ZOO_TAG + b"\x00\x00" + u32(0)).ljust(entry_size, b"\0")
    return out


# ---- ARJ: 60h EAh, size, first header size 30, ..., name, comment, crc, extended size ----
def arj_header(file_type, name, packed=0, size=0, date=dos_date(1995, 7, 4)):
    fixed = bytes([30, 6, 1, 0, 0, 0, file_type, 0]) + u16(0) + u16(date)
    fixed += u32(packed) + u32(size) + u32(0) + u16(0) + u16(0x20) + u16(0)
    basic = fixed + name + b"\0" + b"\0"
    return b"\x60\xea" + u16(len(basic)) + basic + u32(0) + u16(0)


def arj(members):
    out = arj_header(2, b"DEMO.ARJ")
    for name, data in members:
        out += arj_header(0, name, len(data), len(data)) + data
    return out + b"\x60\xea\x00\x00"


def write(target, name, data):
    directory = HERE / target
    directory.mkdir(exist_ok=True)
    (directory / name).write_bytes(data)


def walk_seeds():
    two = [arc_member(b"FILE_ID.DIZ", DIZ), arc_member(b"README.TXT", b"hello", method=1)]
    write("fuzz_archive_walk", "arc_two_members", bytes([ARC]) + arc(two))
    write("fuzz_archive_walk", "pak_one_member", bytes([PAK]) + arc(two[:1]))
    lzh_two = [lzh_member(b"FILE_ID.DIZ", DIZ), lzh_member(b"PROG.EXE", b"x" * 40, level=1)]
    write("fuzz_archive_walk", "lzh_levels_0_and_1", bytes([LZH]) + lzh(lzh_two))
    lzh_level2 = [lzh2_member([(0, u16(0)), (1, b"FILE_ID.DIZ")], DIZ),
                  lzh2_member([(2, b"docs\xff"), (1, b"README.TXT")], b"hello"),
                  lzh2_member([(2, b"docs\xff")], b""),
                  lzh2_member([(1, b"BIG.DAT")], b"x" * 20, length=256),
                  lzh2_member([(2, b"d" * 150 + b"\xff"), (1, b"DEEP.TXT")], b"deep")]
    write("fuzz_archive_walk", "lzh_level_2", bytes([LZH]) + lzh(lzh_level2))
    write("fuzz_archive_walk", "lzh_level_3",
          bytes([LZH]) + lzh([lzh3_member(b"FILE_ID.DIZ", DIZ), lzh3_member(b"A.TXT", b"a")]))
    lzh_comments = [lzh_member(b"file_id.diz\0a comment", DIZ),
                    lzh_member(b"FILE_ID.DIZ\0a comment", b"x" * 10, level=1)]
    write("fuzz_archive_walk", "lzh_name_then_comment", bytes([LZH]) + lzh(lzh_comments))
    zip_two = [(b"FILE_ID.DIZ", DIZ, dos_date(1994, 3, 15)), (b"DOCS/README.TXT", b"r" * 30, 0)]
    write("fuzz_archive_walk", "zip_two_members", bytes([ZIP]) + zip_archive(zip_two))
    ut_block = u16(0x5455) + u16(5) + b"\x01" + u32(0x12345678)
    zip64 = [(b"BIG.DAT", DIZ, dos_date(1994, 3, 15), zip64_record(5 << 30, len(DIZ)),
              0xFFFFFFFF, 0xFFFFFFFF),
             (b"N" * 120, b"more", 0, ut_block + zip64_record(3 << 30, 4), 0xFFFFFFFF, 0xFFFFFFFF),
             (b"PLAIN.TXT", b"plain", 0, b"", 5, 0xFFFFFFFF),
             (b"FILE_ID.DIZ", DIZ, dos_date(1994, 3, 15))]
    write("fuzz_archive_walk", "zip64_records", bytes([ZIP]) + zip_archive(zip64))
    zoo_three = [(b"FILE_ID.DIZ", DIZ, False), (b"OLD.TXT", b"gone", True), (b"A.TXT", b"a", False)]
    write("fuzz_archive_walk", "zoo_with_deleted_entry", bytes([ZOO]) + zoo(zoo_three))
    write("fuzz_archive_walk", "arj_two_members",
          bytes([ARJ]) + arj([(b"FILE_ID.DIZ", DIZ), (b"README.TXT", b"hello")]))
    real = {ARC: ["arc/t.arc"], LZH: ["lzh/lh2_222_subdir.lzh", "lzh/lha213_subdir.lzh",
                                      "lzh/lha255e_subdir.lzh", "lzh/test-msdos-l2.lha"],
            ZIP: ["zip/COMPRESS-621.zip", "zip/SHRUNK.ZIP", "zip/Zip.none.datadescriptors.zip",
                  "zip/test_read_format_zip_length_at_end.zip"],
            ZOO: ["zoo/t.zoo"], ARJ: ["arj/p.arj"]}
    for kind, files in real.items():
        for relative in files:
            source = CORPUS / relative
            write("fuzz_archive_walk", "real_" + source.name, bytes([kind]) + source.read_bytes())


def av_seeds():
    members = [(b"FILE_ID.DIZ", DIZ, dos_date(1994, 3, 15))]
    av_block = u16(7) + u16(4) + b"AVIN"
    write("fuzz_zip_av_tag", "marked", zip_archive(members, central_extra=av_block))
    write("fuzz_zip_av_tag", "other_extra", zip_archive(members, central_extra=u16(0x5455) + u16(0)))
    write("fuzz_zip_av_tag", "no_extra", zip_archive(members))
    # The probe's read of a whole empty file is a read of 0 bytes before any other.
    write("fuzz_zip_av_tag", "empty", b"")
    write("fuzz_zip_av_tag", "stub_in_front", b"MZ" + b"\0" * 60 + zip_archive(members, av_block))
    for relative in ["zip/COMPRESS-621.zip", "zip/SHRUNK.ZIP", "zip/test_read_format_zip_sfx.bin"]:
        source = CORPUS / relative
        write("fuzz_zip_av_tag", "real_" + source.name, source.read_bytes())


def command_line_seeds():
    tails = {
        "zip_all_options": b"DEMO.ZIP DESC.TXT /D /U /AV",
        "lower_case_options": b"demo.arj desc.txt /a:Added text /av /d /u",
        "dos_paths": b"C:\\UP\\DEMO.LZH C:\\BBS\\FILES.BBS /D",
        "extra_blanks": b"   X.ZIP    D.TXT   /A:/D/AV  /U  ",
        "partial_type": b"X.ZI D.TXT",
        "refused_type": b"README.TXT DESC.TXT",
        "no_extension": b"ARCHIVE DESC",
        "one_word": b"DEMO.ZIP",
        "code_page_437": b"\x80\x9a.ZIP \xe1.TXT /A:\xfe",
    }
    for name, tail in tails.items():
        write("fuzz_command_line", name, tail)


def diz_seeds():
    texts = {
        "crlf_lines": DIZ + b"Last line without end",
        "lone_lf_and_cr": b"one\ntwo\rthree\r\r\nfour\n\r",
        "end_mark_inside": b"shown\r\n\x1anot read\r\n",
        "forty_lines": b"".join(b"line %d\r\n" % i for i in range(40)),
        "blank_lines": b"\r\n\r\n   \r\n\t\r\n",
        "code_page_437": b"\xc9\xcd\xcd\xbb\r\n\xba \xfe DIZ \xba\r\n\xc8\xcd\xcd\xbc\r\n",
        # With its "| " a line of 32749 bytes is one byte too long for a text.
        "line_at_the_limit": b"short\r\n" + b"b" * 32749 + b"\r\n",
        # Reads whole, but the header line built from it is too long for a text: the writing
        # step ends with error 15 after it has emptied the description file.
        "first_line_too_long_for_the_header": b"a" * 32720 + b"\r\n",
    }
    for name, text in texts.items():
        write("fuzz_diz_lines", name, text)


if __name__ == "__main__":
    walk_seeds()
    av_seeds()
    command_line_seeds()
    diz_seeds()
