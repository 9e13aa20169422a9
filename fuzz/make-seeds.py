#!/usr/bin/env python3
"""Writes the hand-made seed files of the MIDI reader and state fuzzers into
fuzz/corpus/midi and fuzz/corpus/state. The files are kept in the repository;
run this again only to change them."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def chunk(tag, body, declared=None):
    return tag + struct.pack(">I", len(body) if declared is None else declared) + body


def header(fmt, ntracks, division, length=6, extra=b""):
    return b"MThd" + struct.pack(">IHHH", length, fmt, ntracks, division & 0xFFFF) + extra


END = b"\x00\xff\x2f\x00"


def notes(ch=0, pitches=(60, 64, 67), length=96):
    body = b""
    for p in pitches:
        body += b"\x00" + bytes([0x90 | ch, p, 100]) + vlq(length) + bytes([0x80 | ch, p, 0])
    return body


midi = {
    # Well-formed: a type-1 file with a conductor track, notes and CC1/CC11.
    "valid-type1.mid": header(1, 2, 480)
    + chunk(b"MTrk", b"\x00\xff\x51\x03\x07\xa1\x20" + END)
    + chunk(b"MTrk", b"\x00\xb0\x01\x40" + notes() + b"\x00\xb0\x0b\x7f" + END),
    # A sysex event whose length field claims about 256 MB.
    "huge-sysex-length.mid": header(0, 1, 96)
    + chunk(b"MTrk", b"\x00\xf0" + vlq(0x0FFFFFFF) + b"\x01\x02\xf7" + notes() + END),
    # A meta event with a huge length, the same trick on another path.
    "huge-meta-length.mid": header(0, 1, 96)
    + chunk(b"MTrk", b"\x00\xff\x01" + vlq(0x0FFFFFFF) + b"abc" + END),
    # The header declares 40 tracks; the file has two.
    "more-tracks-than-present.mid": header(1, 40, 96)
    + chunk(b"MTrk", notes() + END)
    + chunk(b"MTrk", notes(1, (48, 55)) + END),
    # A track chunk that declares more bytes than the file has.
    "truncated-track-chunk.mid": header(0, 1, 96)
    + chunk(b"MTrk", notes() + END, declared=5000),
    # The file ends inside the header chunk.
    "truncated-header.mid": b"MThd\x00\x00\x00\x06\x00\x01\x00",
    # The file ends in the middle of a note event and a delta time.
    "truncated-event.mid": header(0, 1, 96) + chunk(b"MTrk", notes() + b"\x00\x90\x3c")[:-1] + b"\x83",
    # SMPTE division: -25 frames per second with 0 ticks per frame.
    "smpte-zero-subframes.mid": header(0, 1, (0xE7 << 8) | 0x00)
    + chunk(b"MTrk", notes() + END),
    # SMPTE division -30 / 80 ticks, the usual kind.
    "smpte-30-80.mid": header(0, 1, (0xE2 << 8) | 80) + chunk(b"MTrk", notes() + END),
    # Running status across meta and sysex events, which cancel it in the
    # standard but not in every reader.
    "running-status-across-meta.mid": header(0, 1, 96)
    + chunk(
        b"MTrk",
        b"\x00\x90\x3c\x64"
        + b"\x00\xff\x01\x03abc"
        + b"\x10\x40\x64"
        + b"\x00\xf0\x02\x7e\xf7"
        + b"\x10\x43\x64"
        + b"\x20\x3c\x00\x40\x00\x43\x00"
        + END,
    ),
    # Running status with no status byte before it.
    "running-status-without-status.mid": header(0, 1, 96)
    + chunk(b"MTrk", b"\x00\x3c\x64\x10\x3c\x00" + END),
    # Header chunk longer than 6 bytes, data after the declared tracks, and
    # an unknown chunk in a track's place.
    "long-header-and-trailer.mid": header(1, 2, 96, length=10, extra=b"\xde\xad\xbe\xef")
    + chunk(b"XFIH", b"\x01\x02\x03")
    + chunk(b"MTrk", notes() + END)
    + b"garbage after the tracks",
    # A RIFF (RMID) wrapper around a format-0 file.
    "riff-wrapped.mid": b"RIFF\x00\x00\x00\x40RMIDdata\x00\x00\x00\x30"
    + header(0, 1, 96)
    + chunk(b"MTrk", notes() + END),
    # Division 0 and a format-0 file claiming three tracks.
    "division-zero.mid": header(0, 1, 0) + chunk(b"MTrk", notes() + END),
    "format0-three-tracks.mid": header(0, 3, 96) + chunk(b"MTrk", notes() + END) * 3,
    # Restruck keys, a note-off before its note-on at one tick, delta at the
    # four-byte maximum and a note number above 127 in running status.
    "restruck-and-far.mid": header(0, 1, 96)
    + chunk(
        b"MTrk",
        b"\x00\x90\x3c\x64\x10\x3c\x50\x00\x80\x3c\x00\x00\x90\x3c\x40"
        + vlq(0x0FFFFFFF)
        + b"\x80\x3c\x00"
        + END,
    ),
}

state_texts = {
    # A saved document as the program writes it.
    "document.xml": b'<?xml version="1.0" encoding="UTF-8"?>\n'
    b'<MorvaneVSTState numTracks="3" midiFolderPath="/tmp">'
    b'<Clip track="1" startQ="0" lengthQ="4"><Note pitch="60" startTick="0" lengthTicks="960" velocity="100"/>'
    b'<CC1 tick="0" value="64"/><CC11 tick="480" value="127"/></Clip>'
    b'<Clip track="2" startQ="8" lengthQ="8"><Note pitch="72" startTick="240" lengthTicks="120" velocity="90"/></Clip>'
    b'<Orchestrator mode="1" rootNote="2" scaleMode="3" numTracks="3">'
    b'<Track index="0" register="0" octaveOffset="1" instrument="5"/>'
    b'<Track index="2" register="3" octaveOffset="-2" instrument="30"/></Orchestrator>'
    b'<Arpeggiators><Arpeggiator mode="6" patternLength="5" fixedVoice="2" voices="1 3 2 0 9" octaves="0 1 -2 2 9" trackIndex="1"/>'
    b"</Arpeggiators></MorvaneVSTState>",
    # Extreme numbers where the program does arithmetic on them.
    "extreme-numbers.xml": b'<MorvaneVSTState numTracks="2147483647">'
    b'<Clip track="-5" startQ="2147483647" lengthQ="2147483647">'
    b'<Note pitch="-2147483648" startTick="2147483647" lengthTicks="2147483647" velocity="999"/>'
    b'<CC1 tick="-2147483648" value="-1"/></Clip>'
    b'<Orchestrator mode="-7" rootNote="99" scaleMode="-1" numTracks="99999"><Track index="255" register="9"/></Orchestrator>'
    b'<Arpeggiators><Arpeggiator mode="99" patternLength="-3" fixedVoice="-9" voices="" octaves="" trackIndex="-1"/>'
    b"</Arpeggiators></MorvaneVSTState>",
    # An element followed by a byte that is never valid UTF-8.
    "element-then-ff.xml": b"<a>\xff",
    # 30,000 nested elements.
    "nested-30000.xml": b"<a>" * 30000 + b"</a>" * 30000,
}


def blob(text):
    body = text + b"\x00"
    return b"VC2!" + struct.pack("<I", len(body)) + body


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


for name, data in midi.items():
    write(os.path.join(here, "corpus", "midi"), name, data)

for name, text in state_texts.items():
    # The bare text, which the fuzzer also tries inside a blob of its own, and
    # for the small ones the blob as the program saves it.
    write(os.path.join(here, "corpus", "state"), name, text)
    if len(text) < 4096:
        write(os.path.join(here, "corpus", "state"), name.replace(".xml", ".blob"), blob(text))
