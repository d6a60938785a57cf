#!/usr/bin/env python3
"""Writes the benchmark's MP3s: an ID3v2.3 tag and an ID3v1 tag around 4 KB of frames, or an
ID3v2.4 tag with a 36 KB picture. Usage: make_mp3.py v23|v24 FILE"""
import struct
import sys


def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def frame(version, fid, payload):
    size = syncsafe(len(payload)) if version == 4 else struct.pack(">I", len(payload))
    return fid.encode() + size + b"\0\0" + payload


def text(version, value):
    return b"\x03" + value.encode() if version == 4 else b"\x00" + value.encode("latin-1")


def tag(version, frames):
    body = b"".join(frames)
    return b"ID3" + bytes([version, 0, 0]) + syncsafe(len(body)) + body


kind, path = sys.argv[1], sys.argv[2]
version = 4 if kind == "v24" else 3
frames = [frame(version, "TPE1", text(version, "The Artist")),
          frame(version, "TIT2", text(version, "A Title")),
          frame(version, "TALB", text(version, "The Album")),
          frame(version, "TRCK", text(version, "7/12")),
          frame(version, "TCON", text(version, "(17)"))]
if version == 4:
    frames.append(frame(4, "APIC", b"\x00image/jpeg\x00\x03\x00" + bytes(36 * 1024)))
audio = (b"\xff\xfb\x90\x64" + bytes(413)) * 10
with open(path, "wb") as f:
    f.write(tag(version, frames) + audio)
    if version == 3:
        v1 = b"TAG" + b"A Title".ljust(30, b"\0") + b"The Artist".ljust(30, b"\0")
        v1 += b"The Album".ljust(30, b"\0") + b"2001" + bytes(28) + b"\0\x07\x11"
        f.write(v1)
