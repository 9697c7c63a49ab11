#!/usr/bin/env python3
"""Writes the small ZIP archives that no ordinary writer produces.

Run from this folder: python3 gerar_zips.py. Every archive is deterministic
(fixed DOS time), so running it again gives the same bytes.

- tamanho-menor.zip: "antes.txt", then "dados.txt" whose deflated data holds
  1000 bytes while its headers record 900 (CRC of the real data).
- tamanho-maior.zip: the same with 1500 recorded.
- nome-invalido.zip: "antes.txt", then an entry named b"ruim\\xff.txt" with the
  UTF-8 flag (bit 11) set although the name is not UTF-8.
- nome-utf8-sem-flag.zip: "ação/çé.txt" in UTF-8 without the UTF-8 flag.
- crc-deflate.zip, crc-bzip2.zip: "antes.txt", then "dados.txt" (deflated,
  or bzip2 for libzip's own decoder) whose recorded CRC-32 is off by one.
- deflate-invalido.zip: "antes.txt", then "quebrado.txt" whose deflated data
  begins with a block of the reserved type 3.
- deflate-cortado.zip: "antes.txt", then "quebrado.txt" with the last half of
  its deflated data left out (the recorded compressed size says so too).
"""
import bz2
import struct
import zlib

DOS_TIME, DOS_DATE = 0, (2020 - 1980) << 9 | 1 << 5 | 1  # 2020-01-01 00:00
DEFLATE, STORED, BZIP2 = 8, 0, 12
UTF8_FLAG = 0x800


def entry(name, data, method=STORED, recorded=None, flags=0, crc=None):
    if method == DEFLATE:
        c = zlib.compressobj(9, zlib.DEFLATED, -15)
        payload = c.compress(data) + c.flush()
    elif method == BZIP2:
        payload = bz2.compress(data)
    else:
        payload = data
    return dict(name=name, payload=payload, crc=zlib.crc32(data) if crc is None else crc, method=method,
                flags=flags, size=len(data) if recorded is None else recorded)


def write(path, entries):
    out, central = b"", b""
    for e in entries:
        offset = len(out)
        fixed = (e["flags"], e["method"], DOS_TIME, DOS_DATE, e["crc"], len(e["payload"]), e["size"], len(e["name"]))
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, *fixed, 0) + e["name"] + e["payload"]
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, *fixed, 0, 0, 0, 0, 0, offset) + e["name"]
    eocd = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central), len(out), 0)
    with open(path, "wb") as f:
        f.write(out + central + eocd)


real = bytes((i * 7) % 251 for i in range(1000))
antes = entry(b"antes.txt", b"antes\n")
write("tamanho-menor.zip", [antes, entry(b"dados.txt", real, DEFLATE, recorded=900)])
write("tamanho-maior.zip", [antes, entry(b"dados.txt", real, DEFLATE, recorded=1500)])
write("nome-invalido.zip", [antes, entry(b"ruim\xff.txt", b"x", flags=UTF8_FLAG)])
write("nome-utf8-sem-flag.zip", [entry("ação/çé.txt".encode(), b"utf8")])
errado = (zlib.crc32(real) + 1) & 0xFFFFFFFF
write("crc-deflate.zip", [antes, entry(b"dados.txt", real, DEFLATE, crc=errado)])
write("crc-bzip2.zip", [antes, entry(b"dados.txt", real, BZIP2, crc=errado)])
invalido = entry(b"quebrado.txt", real, DEFLATE)
invalido["payload"] = bytes([invalido["payload"][0] | 0b110]) + invalido["payload"][1:]  # BTYPE = 11
write("deflate-invalido.zip", [antes, invalido])
cortado = entry(b"quebrado.txt", real, DEFLATE)
cortado["payload"] = cortado["payload"][: len(cortado["payload"]) // 2]
write("deflate-cortado.zip", [antes, cortado])
