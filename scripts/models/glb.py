"""Reads and writes binary glTF containers: the JSON chunk as a dict, the BIN chunk as bytes.

Plain Python (no Blender), shared by the generator's clean-up pass and check_models.py."""

import json
import struct

MAGIC = 0x46546C67  # "glTF"
CHUNK_JSON = 0x4E4F534A
CHUNK_BIN = 0x004E4942


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    return parse(data)


def parse(data):
    if len(data) < 20:
        raise ValueError("too short for a glTF header")
    magic, version, length = struct.unpack_from("<III", data, 0)
    if magic != MAGIC or version != 2:
        raise ValueError("not a glTF 2.0 binary file")
    if length != len(data):
        raise ValueError("header length %d, file %d bytes" % (length, len(data)))
    pos, doc, binary = 12, None, b""
    while pos < length:
        size, kind = struct.unpack_from("<II", data, pos)
        body = data[pos + 8:pos + 8 + size]
        if len(body) != size:
            raise ValueError("truncated chunk")
        if kind == CHUNK_JSON and doc is None:
            doc = json.loads(body.decode("utf-8"))
        elif kind == CHUNK_BIN and not binary:
            binary = bytes(body)
        pos += 8 + size
    if doc is None:
        raise ValueError("no JSON chunk")
    return doc, binary


def serialise(doc, binary):
    text = json.dumps(doc, separators=(",", ":"), ensure_ascii=True).encode("utf-8")
    text += b" " * (-len(text) % 4)
    binary = binary + b"\0" * (-len(binary) % 4)
    out = struct.pack("<II", len(text), CHUNK_JSON) + text
    if binary:
        out += struct.pack("<II", len(binary), CHUNK_BIN) + binary
    return struct.pack("<III", MAGIC, 2, 12 + len(out)) + out


def write(path, doc, binary):
    with open(path, "wb") as f:
        f.write(serialise(doc, binary))
