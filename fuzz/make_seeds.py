#!/usr/bin/env python3
"""Writes the fuzz targets' seeds into fuzz/seeds/<target>/: small hand-built code streams
and archives, each reaching a different part of a decoder or of the walk. Run once after a
change of the seeds; the files it writes are committed."""

import os
import struct
import zlib

SEEDS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds")


class BitWriter:
    """Bit fields low bit first, as the compressed methods pack them."""

    def __init__(self):
        self.bits = []

    def put(self, value, width):
        for i in range(width):
            self.bits.append((value >> i) & 1)

    def put_code(self, code, length):
        """A Shannon-Fano code: its most significant bit is read first."""
        for i in range(length - 1, -1, -1):
            self.bits.append((code >> i) & 1)

    def bytes(self):
        out = bytearray()
        for at in range(0, len(self.bits), 8):
            chunk = self.bits[at:at + 8]
            out.append(sum(bit << i for i, bit in enumerate(chunk)))
        return bytes(out)


def write(target, name, data):
    folder = os.path.join(SEEDS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


TEXT = (b"It was the best of times, it was the worst of times; it was the age of wisdom, "
        b"it was the age of foolishness.\r\n") * 6 + bytes(range(256)) + b"\x90\x90\x00\x90" * 8


# ---- Shrinking: LZW, codes from 9 bits, 256,1 widens, 256,2 frees every childless code.

def shrink(data):
    """Plain LZW as Unshrink reads it: the width grows by 256,1 just before a code that needs
    it, and no code is added once 8191 is handed out."""
    bits = BitWriter()
    width = 9
    table = {bytes([b]): b for b in range(256)}
    next_code = 257

    def emit(code):
        nonlocal width
        while code >= 1 << width:
            bits.put(256, width)
            bits.put(1, width)
            width += 1
        bits.put(code, width)

    w = b""
    for b in data:
        wc = w + bytes([b])
        if wc in table:
            w = wc
            continue
        emit(table[w])
        if next_code < 8192:
            table[wc] = next_code
            next_code += 1
        w = bytes([b])
    if w:
        emit(table[w])
    return bits.bytes()


def codes(pairs):
    bits = BitWriter()
    for value, width in pairs:
        bits.put(value, width)
    return bits.bytes()


def unshrink_seeds():
    write("unshrink", "literals", codes([(72, 9), (105, 9), (13, 9), (10, 9)]))
    # Each code not defined yet is the previous string plus its own first byte.
    write("unshrink", "kwkwk", codes([(65, 9)] + [(257 + i, 9) for i in range(40)]))
    write("unshrink", "widen", codes([(65, 9), (66, 9), (256, 9), (1, 9), (67, 10), (257, 10),
                                      (258, 10), (256, 10), (1, 10), (259, 11), (600, 11)]))
    # 257=AB, 258=BA, 259=ABC; the clear frees 258 and 259, CD then gets 258.
    write("unshrink", "partial_clear",
          codes([(65, 9), (66, 9), (257, 9), (67, 9), (256, 9), (2, 9), (68, 9), (258, 9),
                 (257, 9)]))
    write("unshrink", "control_unknown", codes([(65, 9), (256, 9), (3, 9), (66, 9)]))
    write("unshrink", "code_above_8191",
          codes([(65, 9), (256, 9), (1, 9), (256, 10), (1, 10), (256, 11), (1, 11), (256, 12),
                 (1, 12), (256, 13), (1, 13), (9000, 14)]))
    widen_to_16 = [(65, 9)]
    for width in range(9, 16):
        widen_to_16 += [(256, width), (1, width)]
    write("unshrink", "widen_past_16", codes(widen_to_16 + [(256, 16), (1, 16)]))
    write("unshrink", "text", shrink(TEXT))
    # Every code handed out at 13 bits, then a clear that frees all of them, then new codes.
    full = [(0, 9), (256, 9), (1, 9), (256, 10), (1, 10), (256, 11), (1, 11), (256, 12),
            (1, 12)]
    full += [((i * 7) & 255, 13) for i in range(8000)]
    full += [(8191, 13), (256, 13), (2, 13), (65, 13), (66, 13), (257, 13), (258, 13)]
    write("unshrink", "full_dictionary", codes(full))
    write("unshrink", "truncated", shrink(TEXT)[:37])


# ---- Reducing: follower sets, then plain bytes or follower indexes, through the DLE machine.

DLE = 0x90
LENGTH_MASKS = {1: 0x7F, 2: 0x3F, 3: 0x1F, 4: 0x0F}


def reduce_tokens(data, factor):
    """Greedy matching into literals and copies that the DLE machine can say."""
    mask = LENGTH_MASKS[factor]
    longest = mask + 255 + 3
    farthest = 256 << factor
    tokens = []
    at = 0
    while at < len(data):
        best_length, best_distance = 0, 0
        for distance in range(1, min(at, farthest) + 1):
            length = 0
            while (length < longest and at + length < len(data)
                   and data[at + length] == data[at - distance + length]):
                length += 1
            if length > best_length:
                best_length, best_distance = length, distance
        # A copy of 3 from under 256 back would begin with DLE 0, the literal DLE.
        if best_length >= 4 or (best_length == 3 and best_distance > 256):
            tokens.append(("copy", best_distance, best_length))
            at += best_length
        else:
            tokens.append(("literal", data[at]))
            at += 1
    return tokens


def dle_bytes(tokens, factor):
    mask = LENGTH_MASKS[factor]
    out = []
    for token in tokens:
        if token[0] == "literal":
            out += [DLE, 0] if token[1] == DLE else [token[1]]
            continue
        _, distance, length = token
        high, low = (distance - 1) >> 8, (distance - 1) & 0xFF
        value = length - 3
        if value < mask:
            out += [DLE, (high << (8 - factor)) | value, low]
        else:
            out += [DLE, (high << (8 - factor)) | mask, value - mask, low]
    return out


def reduced(byte_values, followers=None):
    """The follower sets (a dict byte -> list), then each byte plain or as an index."""
    followers = followers or {}
    bits = BitWriter()
    for s in range(255, -1, -1):
        bits.put(len(followers.get(s, [])), 6)
        for f in followers.get(s, []):
            bits.put(f, 8)
    last = 0
    for x in byte_values:
        ours = followers.get(last, [])
        if not ours:
            bits.put(x, 8)
        elif x in ours:
            bits.put(0, 1)
            bits.put(ours.index(x), max(1, (len(ours) - 1).bit_length()))
        else:
            bits.put(1, 1)
            bits.put(x, 8)
        last = x
    return bits.bytes()


def unreduce_input(factor, size, stream):
    assert size < 1 << 14  # the target takes the low 14 bits
    return bytes([factor - 1]) + struct.pack("<H", size) + stream


def reduced_entry(data, factor):
    """The compressed bytes of `data` with the follower sets of its commonest pairs."""
    values = dle_bytes(reduce_tokens(data, factor), factor)
    pairs = {}
    for a, b in zip([0] + values, values):
        pairs.setdefault(a, {}).setdefault(b, 0)
        pairs[a][b] += 1
    followers = {}
    for a, counts in pairs.items():
        ranked = sorted(counts, key=lambda b: (-counts[b], b))
        followers[a] = ranked[:[1, 3, 8, 32][a % 4]]
    return reduced(values, followers)


def unreduce_seeds():
    for factor in range(1, 5):
        stream = reduced_entry(TEXT, factor)
        write("unreduce", f"text_factor{factor}", unreduce_input(factor, len(TEXT), stream))
        plain = reduced(dle_bytes(reduce_tokens(TEXT, factor), factor))
        write("unreduce", f"no_followers_factor{factor}",
              unreduce_input(factor, len(TEXT), plain))
    prefix = list(b"ABCDEFGH" * 40)
    # DLE 85h 02h: 8 bytes from 259 back; DLE 7Fh 10h 00h: 146 times the last byte; DLE 0.
    write("unreduce", "dle_edge_cases",
          unreduce_input(1, 320 + 8 + 146 + 1,
                         reduced(prefix + [DLE, 0x85, 0x02, DLE, 0x7F, 0x10, 0x00, DLE, 0])))
    # Factor 4, distance 4096: the byte at windowPos itself; a copy at the very start.
    write("unreduce", "far_copy_factor4",
          unreduce_input(4, 5000, reduced([DLE, 0xF5, 0xFF] + list(TEXT[:700]) * 6 +
                                          [DLE, 0xF5, 0xFF])))
    # Bit 7 of the first byte: the arena leaves 27 x 20 paragraphs for the tables, too few.
    write("unreduce", "low_memory", bytes([0x80 | 20 << 2]) + struct.pack("<H", len(TEXT)) +
          reduced_entry(TEXT, 1))
    write("unreduce", "sizes_zero", unreduce_input(2, 0, reduced(list(b"xyz"))))
    write("unreduce", "truncated_sets", unreduce_input(3, 100, reduced_entry(TEXT, 3)[:90]))
    # Counts above 32 in the first set read (that of byte 255).
    bits = BitWriter()
    bits.put(63, 6)
    bits.put(0x41, 8)
    write("unreduce", "count_above_32", unreduce_input(1, 64, bits.bytes()))


# ---- Imploding: Shannon-Fano trees, then flagged literals and copies.

def describe(lengths):
    """A tree description: n, then n + 1 bytes of (symbols - 1) << 4 | (bit length - 1)."""
    runs = []
    for length in lengths:
        if runs and runs[-1][0] == length and runs[-1][1] < 16:
            runs[-1][1] += 1
        else:
            runs.append([length, 1])
    return [len(runs) - 1] + [(count - 1) << 4 | (length - 1) for length, count in runs]


def assign_codes(lengths):
    """symbol -> (code, bit length), the longest codes lowest, as the decoder assigns them."""
    entries = sorted((length, symbol) for symbol, length in enumerate(lengths))
    result = {}
    acc, step, previous = 0, 0, 0
    for length, symbol in reversed(entries):
        acc = (acc + step) & 0xFFFF
        if length != previous:
            previous = length
            step = 1 << (16 - length)
        result[symbol] = (acc >> (16 - length), length)
    return result


UNIFORM_LITERALS = [8] * 256
UNIFORM_64 = [6] * 64


def complete_skewed_literals():
    """Letters and space 6 bits, the next 67 symbols 8 bits, the other 162 9 bits: the code
    space is filled exactly, so the tree needs no more internal nodes than it has."""
    common = set(range(0x61, 0x7B)) | {0x20}
    others = [s for s in range(256) if s not in common]
    eight = set(others[:67])
    return [6 if s in common else 8 if s in eight else 9 for s in range(256)]


SKEWED_LITERALS = complete_skewed_literals()
SKEWED_64 = [1] + [3] * 2 + [5] * 4 + [8] * 7 + [9] * 50  # fills the code space exactly


def implode_tokens(data, window_size, min_match):
    longest = min_match + 63 + 255
    tokens = []
    at = 0
    while at < len(data):
        best_length, best_distance = 0, 0
        for distance in range(1, min(at, window_size) + 1):
            length = 0
            while (length < longest and at + length < len(data)
                   and data[at + length] == data[at - distance + length]):
                length += 1
            if length > best_length:
                best_length, best_distance = length, distance
        if best_length >= min_match:
            tokens.append(("copy", best_distance, best_length))
            at += best_length
        else:
            tokens.append(("literal", data[at]))
            at += 1
    return tokens


def imploded(tokens, flags, literal_lengths, length_lengths, distance_lengths):
    three_trees = flags & 4 != 0
    big_window = flags & 2 != 0
    min_match = 3 if three_trees else 2
    bits = BitWriter()
    trees = ([literal_lengths] if three_trees else []) + [length_lengths, distance_lengths]
    for lengths in trees:
        for byte in describe(lengths):
            bits.put(byte, 8)
    literal_codes = assign_codes(literal_lengths)
    length_codes = assign_codes(length_lengths)
    distance_codes = assign_codes(distance_lengths)
    low_bits = 7 if big_window else 6
    for token in tokens:
        if token[0] == "literal":
            bits.put(1, 1)
            if three_trees:
                bits.put_code(*literal_codes[token[1]])
            else:
                bits.put(token[1], 8)
            continue
        _, distance, length = token
        bits.put(0, 1)
        bits.put((distance - 1) & ((1 << low_bits) - 1), low_bits)
        bits.put_code(*distance_codes[(distance - 1) >> low_bits])
        value = length - min_match
        bits.put_code(*length_codes[min(value, 63)])
        if value >= 63:
            bits.put(value - 63, 8)
    return bits.bytes()


def unimplode_input(flags, size, stream):
    assert size < 1 << 14  # the target takes the low 14 bits
    return bytes([flags >> 1]) + struct.pack("<H", size) + stream


def imploded_entry(data, flags, skewed):
    min_match = 3 if flags & 4 else 2
    tokens = implode_tokens(data, 8192 if flags & 2 else 4096, min_match)
    if skewed:
        return imploded(tokens, flags, SKEWED_LITERALS, SKEWED_64, SKEWED_64)
    return imploded(tokens, flags, UNIFORM_LITERALS, UNIFORM_64, UNIFORM_64)


def unimplode_seeds():
    for flags in (0, 2, 4, 6):
        for skewed in (False, True):
            name = f"text_flags{flags}_{'skewed' if skewed else 'uniform'}"
            write("unimplode", name,
                  unimplode_input(flags, len(TEXT), imploded_entry(TEXT, flags, skewed)))
    # Length symbol 63 and the extra byte 255 with three trees: a copy of 321 bytes; the
    # farthest distance of the 8K window.
    tokens = [("literal", 0x41), ("copy", 1, 321), ("copy", 8192, 100)]
    write("unimplode", "longest_copy_farthest_distance",
          unimplode_input(6, 500, imploded(tokens, 6, UNIFORM_LITERALS, UNIFORM_64,
                                           UNIFORM_64)))
    # Bit 7 of the first byte: the arena leaves 27 x 20 paragraphs for the tables, too few
    # for the 8K window.
    write("unimplode", "low_memory", bytes([0x80 | 20 << 2 | 3]) + struct.pack("<H", len(TEXT)) +
          imploded_entry(TEXT, 6, False))
    # Three symbols of bit length 1 collide.
    write("unimplode", "ambiguous_tree", unimplode_input(0, 10, bytes([0, 0x20, 0, 0x20])))
    # One symbol of bit length 2 has the code 00: a first bit 1 meets an empty link.
    bits = BitWriter()
    for byte in [0, 0x01, 0, 0x01]:
        bits.put(byte, 8)
    bits.put(0, 1)
    bits.put(0, 6)
    bits.put_code(1, 1)
    write("unimplode", "bad_code", unimplode_input(0, 10, bits.bytes()))
    write("unimplode", "truncated",
          unimplode_input(4, len(TEXT), imploded_entry(TEXT, 4, True)[:300]))


# ---- Archives for the walk.

def local_header(name, method, flags, crc, compressed, uncompressed, extra=b""):
    return struct.pack("<IHHHHHIIIHH", 0x04034B50, 10, flags, method, 0x6000, 0x2B21, crc,
                       compressed, uncompressed, len(name), len(extra)) + name + extra


def archive(entries, central=True):
    """entries: (name, method, flags, data, uncompressed content or size, crc or None)."""
    body = b""
    directory = b""
    for name, method, flags, data, content in entries:
        crc = zlib.crc32(content) if isinstance(content, bytes) else 0
        size = len(content) if isinstance(content, bytes) else content
        offset = len(body)
        body += local_header(name, method, flags, crc, len(data), size) + data
        directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 10, 10, flags, method,
                                 0x6000, 0x2B21, crc, len(data), size, len(name), 0, 0, 0, 0,
                                 0x20, offset) + name
    if not central:
        return body
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries),
                      len(directory), len(body), 0)
    return body + directory + end


def walk_seeds():
    hello = b"Hello, world!\r\n"
    write("walk", "stored", archive([(b"HELLO.TXT", 0, 0, hello, hello)]))
    write("walk", "empty", struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0, 0, 0, 0, 0))
    short = TEXT[:300]
    write("walk", "every_method",
          archive([(b"STORED.TXT", 0, 0, short, short),
                   (b"SHRUNK.TXT", 1, 0, shrink(short), short),
                   (b"REDUCED2.TXT", 2, 0, reduced_entry(short, 1), short),
                   (b"REDUCED5.TXT", 5, 0, reduced_entry(short, 4), short),
                   (b"IMPLODE0.TXT", 6, 0, imploded_entry(short, 0, True), short),
                   (b"IMPLODE6.TXT", 6, 6, imploded_entry(short, 6, True), short)]))
    write("walk", "skipped_entries",
          archive([(b"SECRET.TXT", 0, 1, hello, hello),
                   (b"METHOD7.TXT", 7, 0, hello, hello),
                   (b"..\\ESCAPE.TXT", 0, 0, hello, hello),
                   (b"SUB/MISSING.TXT", 0, 0, hello, hello),
                   (b"A.TXT", 0, 0, hello, hello),
                   (b"A.TXT", 0, 0, hello, hello)]))
    write("walk", "bad_crc", archive([(b"BAD.TXT", 1, 0, shrink(hello), b"Hello, World!\r\n")]))
    write("walk", "no_central_directory",
          archive([(b"ONE.TXT", 0, 0, hello, hello)], central=False) + b"garbage")
    write("walk", "truncated", archive([(b"CUT.TXT", 1, 0, shrink(TEXT), TEXT)])[:200])
    write("walk", "name_and_extra",
          local_header(b"X" * 40, 0, 0, zlib.crc32(hello), len(hello), len(hello),
                       extra=b"\x00" * 20) + hello)


def salvaged(data, mode):
    """The archive padded with Ctrl-Z bytes to a size that the walk target walks with
    --salvage, in mode 0 (extract), 1 (--dirs), 2 (--list) or 3 (--test)."""
    while len(data) % 8 != 4 + mode:
        data += b"\x1a"
    return data


def salvage_seeds():
    hello = b"Hello, world!\r\n"
    three = [(b"ONE.TXT", 0, 0, hello, hello), (b"TWO.TXT", 1, 0, shrink(hello), hello),
             (b"THREE.TXT", 0, 0, hello, hello)]
    whole = archive(three)
    second = len(local_header(b"ONE.TXT", 0, 0, 0, 0, 0)) + len(hello)
    garbled = whole[:second] + b"XX" + whole[second + 2:]
    write("walk", "salvage_garbled_header", salvaged(garbled, 0))
    write("walk", "salvage_garbled_header_test", salvaged(garbled, 3))
    body = archive(three, central=False)
    write("walk", "salvage_inserted_bytes",
          salvaged(body[:second] + b"+++NOISE+++" + body[second:], 0))
    write("walk", "salvage_lost_bytes", salvaged(body[:second + 8] + body[second + 11:], 2))
    inner = archive([(b"IN1.TXT", 0, 0, hello, hello), (b"IN2.TXT", 0, 0, hello, hello)])
    nested = archive([(b"A.TXT", 0, 0, hello, hello), (b"INNER.ZIP", 0, 0, inner, inner),
                      (b"Z.TXT", 0, 0, hello, hello)])
    inner_at = len(local_header(b"A.TXT", 0, 0, 0, 0, 0)) + len(hello)
    write("walk", "salvage_stored_archive",
          salvaged(nested[:inner_at] + b"XX" + nested[inner_at + 2:], 1))
    stops = BitWriter()
    stops.put(65, 9)
    for width in range(9, 14):
        stops.put(256, width)
        stops.put(1, width)
    stops.put(9000, 14)
    write("walk", "salvage_decoder_stops",
          salvaged(archive([(b"A.TXT", 0, 0, hello, hello),
                            (b"BAD.TXT", 1, 0, stops.bytes(), hello),
                            (b"Z.TXT", 0, 0, hello, hello)]), 0))
    write("walk", "salvage_advert_before",
          salvaged(b"Downloaded from THE DARK CASTLE BBS\r\n" + body, 0))
    write("walk", "salvage_size_past_the_end",
          salvaged(whole[:second + 18] + b"\xf0\xff\xff\x7f" + whole[second + 22:], 0))
    write("walk", "salvage_nothing", salvaged(b"JUNK" * 20, 0))


def differential_seeds():
    """The decoders' seeds again, in the differential target's layout: a byte that picks the
    method (0 shrunk, 1-4 reduced with factor 1-4, 5 imploded, flags in bits 3 and 4), the
    size, then the stream."""
    def each(target):
        folder = os.path.join(SEEDS, target)
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name), "rb") as f:
                yield name, f.read()

    for name, data in each("unshrink"):
        write("differential", "shrunk_" + name, bytes([0]) + struct.pack("<H", 0) + data)
    for name, data in each("unreduce"):
        if len(data) >= 3:
            pick = 1 + (data[0] & 3)
            write("differential", "reduced_" + name, bytes([pick]) + data[1:])
    for name, data in each("unimplode"):
        if len(data) >= 3:
            flags = (data[0] & 3) << 1
            write("differential", "imploded_" + name, bytes([5 | flags << 2]) + data[1:])


def roundtrip_implode_seeds():
    """A choice byte (variant, parse, repeats, run size), then the bytes to implode."""
    seed = 7

    def varied(count):
        nonlocal seed
        out = bytearray()
        for _ in range(count):
            seed = (seed * 1103515245 + 12345) & 0xFFFFFFFF
            out.append(seed >> 24)
        return bytes(out)

    words = [b"imploded ", b"the ", b"archive ", b"of ", b"a ", b"DOS ", b"reads ", b"\r\n"]
    text = bytearray()
    for i in range(900):
        seed = (seed * 1103515245 + 12345) & 0xFFFFFFFF
        text += words[(seed >> 16) % len(words)]
    edges = bytearray(varied(9000))
    for distance in (4096, 4097, 8192, 8193):
        at = 200 + distance
        if at + 40 <= len(edges):
            edges[at:at + 40] = edges[at - distance:at - distance + 40]
    # choice bits: 0 variant (1: 8K, three trees), 1 parse (1: optimal), 2-3 repeats, 4-7 runs
    write("roundtrip_implode", "empty_each", bytes([0x00]))
    write("roundtrip_implode", "one_byte_8k_optimal", bytes([0x03]) + b"A")
    write("roundtrip_implode", "two_bytes_4k_lazy", bytes([0x10]) + b"AB")
    write("roundtrip_implode", "run_past_longest_copy", bytes([0x23]) + b"x" * 1000)
    write("roundtrip_implode", "text_4k_optimal", bytes([0x52]) + bytes(text))
    write("roundtrip_implode", "text_repeated_8k_lazy", bytes([0x0D]) + bytes(text))
    write("roundtrip_implode", "window_edges_8k_optimal", bytes([0xF3]) + bytes(edges))
    write("roundtrip_implode", "window_edges_4k_optimal", bytes([0x82]) + bytes(edges))
    write("roundtrip_implode", "noise_repeated_4k_optimal", bytes([0x0E]) + varied(3000))


# ---- The check of a new archive: the kind of data, the file's size, the data.

def check_input(kind, size, stream):
    assert size < 1 << 14  # the target takes the low 14 bits
    return bytes([kind]) + struct.pack("<H", size) + stream


def zekpak_check_seeds():
    write("zekpak_check", "shrunk_text", check_input(0, len(TEXT), shrink(TEXT)))
    write("zekpak_check", "shrunk_kwkwk",
          check_input(0, 41 * 42 // 2, codes([(65, 9)] + [(257 + i, 9) for i in range(40)])))
    write("zekpak_check", "shrunk_partial_clear",
          check_input(0, 10, codes([(65, 9), (66, 9), (257, 9), (67, 9), (256, 9), (2, 9),
                                    (68, 9), (258, 9), (257, 9)])))
    write("zekpak_check", "shrunk_truncated", check_input(0, len(TEXT), shrink(TEXT)[:37]))
    for kind, flags in ((1, 0), (2, 6)):
        for skewed in (False, True):
            name = f"imploded_flags{flags}_{'skewed' if skewed else 'uniform'}"
            write("zekpak_check", name,
                  check_input(kind, len(TEXT), imploded_entry(TEXT, flags, skewed)))
    write("zekpak_check", "imploded_truncated",
          check_input(2, len(TEXT), imploded_entry(TEXT, 6, True)[:300]))
    write("zekpak_check", "round_trip_text", check_input(3, 0, TEXT * 4))
    write("zekpak_check", "round_trip_run", check_input(3, 0, b"r" * 20000 + TEXT))
    write("zekpak_check", "round_trip_empty", check_input(3, 0, b""))


def main():
    unshrink_seeds()
    unreduce_seeds()
    unimplode_seeds()
    walk_seeds()
    salvage_seeds()
    differential_seeds()
    roundtrip_implode_seeds()
    zekpak_check_seeds()


if __name__ == "__main__":
    main()
