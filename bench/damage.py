#!/usr/bin/env python3
"""Damaged archives: how many intact entries unzek --salvage and the peers bring back.

Makes damaged copies of the corpus archives (read where they stand; the copies go to a
scratch folder under /tmp, removed at the end), each kind of damage from a seed: cut short
by a dropped call, padded with Ctrl-Z to a 128-byte XMODEM block (whole or cut short), a
burst of garbled bytes anywhere or in a local header, bytes inserted or lost by a bad
transfer, a BBS advert before the first entry or after the end record. An entry of the
first generation (methods 0 to 6) counts as intact in a copy when its local header, name and
data stand in the copy byte for byte as in the source. Each contender extracts each copy into
a fresh folder; an intact entry counts as brought back when a file of its name (any case,
either separator) holds its content as the corpus manifest gives it (for names outside ASCII,
any file not yet counted with that content). The table is printed and written into
bench/RESULTS.md, in place of its section on damaged archives (the rest of the file is left
as it is). It never passes or fails.
"""

import argparse
import concurrent.futures
import csv
import hashlib
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time

SECTION = "## Damaged archives"
KINDS = [
    ("none", "the source as it is: what each contender brings back of an undamaged archive"),
    ("cut", "cut short at a random byte (a dropped call)"),
    ("xmodem", "padded with Ctrl-Z (1Ah) to the next 128-byte XMODEM block"),
    ("cut+xmodem", "cut short at a random byte, then padded with Ctrl-Z to 128 bytes"),
    ("burst", "a burst of 1 to 64 garbled bytes at a random byte"),
    ("header", "a burst of 1 to 16 garbled bytes in a random local header or its name"),
    ("inserted", "1 to 16 random bytes inserted at a random byte"),
    ("lost", "1 to 16 bytes lost at a random byte"),
    ("before", "a BBS advert of 100 to 2000 bytes before the first entry"),
    ("after", "a BBS advert of 100 to 2000 bytes after the end record"),
]
ADVERT_LINES = [
    b"Downloaded from THE DARK CASTLE BBS (555) 123-4567 * 2400/9600 baud * 24 hours",
    b"Files from the SysOp's own collection - please upload in return!",
    b"Call NIGHT OWL ONLINE - 3 nodes - FidoNet 1:234/567 - 600 MB online",
    b"This file was checked for viruses by SCAN v89 before it was posted.",
    b"*** Registered users get 60 minutes a day and full download ratios ***",
    b"-=[ Greetings to all the boards in the 313 area code ]=-",
]


def log(text=""):
    print(text, flush=True)


def unescape(name):
    """A manifest name, where \\xNN stands for a byte outside ASCII, as bytes."""
    return name.encode("latin-1").decode("unicode_escape").encode("latin-1")


def load_manifest(corpus):
    expected = {}
    for manifest in ("MANIFEST.tsv", os.path.join("pk101", "MANIFEST.tsv")):
        path = os.path.join(corpus, manifest)
        if not os.path.exists(path):
            continue
        with open(path, encoding="utf-8") as f:
            for row in csv.DictReader(f, delimiter="\t"):
                expected[(row["archive"], unescape(row["entry"]))] = (int(row["method"]),
                                                                      row["sha256"])
    return expected


def local_entries(data):
    """The entries of an intact archive, by its chain of local headers: name, method, and the
    span of header, name, extra field and data."""
    entries = []
    at = 0
    while data[at:at + 4] == b"PK\x03\x04":
        (_, _, method, _, _, _, size, _, name_length,
         extra_length) = struct.unpack("<HHHHHIIIHH", data[at + 4:at + 30])
        name = data[at + 30:at + 30 + name_length]
        end = at + 30 + name_length + extra_length + size
        entries.append((name, method, at, end))
        at = end
    return entries


def advert(rng):
    text = b""
    size = rng.randint(100, 2000)
    while len(text) < size:
        text += rng.choice(ADVERT_LINES) + b"\r\n"
    return text[:size]


def damaged_copy(data, kind, headers, rng):
    if kind == "none":
        return data
    if kind == "cut":
        return data[:rng.randrange(1, len(data))]
    if kind == "xmodem":
        return data + b"\x1a" * (128 - len(data) % 128)
    if kind == "cut+xmodem":
        cut = data[:rng.randrange(1, len(data))]
        return cut + b"\x1a" * (-len(cut) % 128)
    if kind in ("burst", "header"):
        if kind == "burst":
            length = rng.randint(1, 64)
            at = rng.randrange(0, len(data))
        else:
            start, end = rng.choice(headers)
            length = rng.randint(1, 16)
            at = rng.randrange(start, end)
        copy = bytearray(data)
        for i in range(at, min(at + length, len(data))):
            copy[i] = rng.randrange(256)
        return bytes(copy)
    if kind == "inserted":
        at = rng.randrange(0, len(data) + 1)
        return data[:at] + bytes(rng.randrange(256) for _ in range(rng.randint(1, 16))) + data[at:]
    if kind == "lost":
        at = rng.randrange(0, len(data))
        return data[:at] + data[at + rng.randint(1, 16):]
    if kind == "before":
        return advert(rng) + data
    if kind == "after":
        return data + advert(rng)
    raise ValueError(kind)


def contenders(unzek):
    """Each contender: its name, and the commands that extract `archive` into `out` (run in
    `work`, a folder of its own)."""
    def ours(salvage):
        return lambda archive, out, work: [
            [unzek] + (["--salvage"] if salvage else []) + ["--dirs", archive, out]]
    found = [("unzek --salvage", ours(True)), ("unzek", ours(False))]
    if shutil.which("7zz"):
        found.append(("7zz x", lambda archive, out, work: [
            ["7zz", "x", "-y", "-bd", "-o" + out, archive]]))
    if shutil.which("unzip"):
        found.append(("unzip", lambda archive, out, work: [
            ["unzip", "-o", "-qq", archive, "-d", out]]))
    if shutil.which("zip") and shutil.which("unzip"):
        fixed = "fixed.zip"
        found.append(("zip -FF + unzip", lambda archive, out, work: [
            ["zip", "-FF", archive, "--out", os.path.join(work, fixed)],
            ["unzip", "-o", "-qq", os.path.join(work, fixed), "-d", out]]))
    if shutil.which("unar"):
        found.append(("unar", lambda archive, out, work: [
            ["unar", "-q", "-f", "-D", "-nr", "-o", out, archive]]))
    return found


def sha256_file(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def brought_back(out, intact):
    """How many of the intact entries (name, sha256) the folder holds."""
    files = {}
    for root, _, names in os.walk(out):
        for name in names:
            path = os.path.join(root, name)
            if os.path.isfile(path) and not os.path.islink(path):
                files[os.path.relpath(path, out).replace("\\", "/").lower()] = sha256_file(path)
    count = 0
    unnamed = []
    for name, sha in intact:
        key = name.replace(b"\\", b"/").decode("latin-1").lower()
        if all(c < 0x80 for c in name):
            if files.pop(key, None) == sha:
                count += 1
        else:
            unnamed.append(sha)
    remaining = list(files.values())
    for sha in unnamed:
        if sha in remaining:
            remaining.remove(sha)
            count += 1
    return count


def run_contender(commands, archive, work, timeout):
    """Runs the contender's commands; the output folder, and whether a command was stopped
    for running longer than `timeout` seconds (what it wrote by then still counts)."""
    out = os.path.join(work, "out")
    os.makedirs(out)
    for argv in commands(archive, out, work):
        try:
            subprocess.run(argv, cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=timeout, check=False)
        except subprocess.TimeoutExpired:
            return out, True
    return out, False


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--unzek", required=True, help="the unzek binary")
    parser.add_argument("--corpus", default=os.path.join(here, "..", "..", "shared", "corpus"),
                        help="the corpus of archives (read, never copied into the repository)")
    parser.add_argument("--seed", type=int, default=1989)
    parser.add_argument("--copies", type=int, default=2, help="damaged copies per archive and kind")
    parser.add_argument("--jobs", type=int, default=4, help="copies extracted at the same time")
    parser.add_argument("--timeout", type=int, default=20,
                        help="seconds a contender's command may run on one copy")
    parser.add_argument("--out", default=os.path.join(here, "RESULTS.md"),
                        help="the Markdown file whose damaged-archives section is rewritten")
    parser.add_argument("--scratch", help="scratch folder under /tmp (default: a new one)")
    parser.add_argument("--only", help="comma-separated contenders to run (default: all of "
                        "unzek --salvage, unzek, 7zz x, unzip, zip -FF + unzip, unar)")
    parser.add_argument("--keep", action="store_true",
                        help="keep the scratch folder, and name the copies where unzek --salvage "
                        "missed an intact entry")
    args = parser.parse_args()
    corpus = os.path.abspath(args.corpus)
    expected = load_manifest(corpus)
    if not expected:
        sys.exit(f"no corpus manifest in {corpus}")
    unzek = os.path.abspath(args.unzek)
    scratch = args.scratch or tempfile.mkdtemp(prefix="zek-damage-", dir="/tmp")
    if not os.path.abspath(scratch).startswith("/tmp/"):
        sys.exit("the scratch folder must lie under /tmp")
    started = time.time()
    found = contenders(unzek)
    if args.only:
        wanted = [name.strip() for name in args.only.split(",")]
        found = [(name, commands) for name, commands in found if name in wanted]
    names = [name for name, _ in found]
    archives = sorted({archive for archive, _ in expected})
    copies = []  # (kind, label, path, intact entries)
    left_out = 0
    for archive in archives:
        with open(os.path.join(corpus, archive), "rb") as f:
            data = f.read()
        entries = local_entries(data)
        headers = [(start, start + 30 + len(name)) for name, _, start, _ in entries]
        for kind, _ in KINDS:
            for copy in range(1 if kind == "none" else args.copies):
                rng = random.Random(f"{args.seed}:{archive}:{kind}:{copy}")
                damaged = damaged_copy(data, kind, headers, rng)
                intact = []
                for name, method, start, end in entries:
                    wanted = expected.get((archive, name))
                    if wanted is None or method > 6:
                        left_out += 1
                        continue
                    if damaged.find(data[start:end]) >= 0:
                        intact.append((name, wanted[1]))
                label = f"{len(copies):04d}-{kind}-{os.path.basename(archive)}"
                path = os.path.join(scratch, "copies", label)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(damaged)
                copies.append((kind, label, path, intact))
    log(f"{len(copies)} damaged copies of {len(archives)} archives, "
        f"{sum(len(c[3]) for c in copies)} intact entries; contenders: {', '.join(names)}")

    def measure(job):
        index, (kind, label, path, intact) = job
        counts = {}
        stopped = []
        for name, commands in found:
            work = os.path.join(scratch, "run", label, name.replace(" ", "_").replace("+", ""))
            os.makedirs(work)
            out, timed_out = run_contender(commands, path, work, args.timeout)
            counts[name] = brought_back(out, intact)
            if timed_out:
                stopped.append(name)
            shutil.rmtree(work, ignore_errors=True)
        if args.keep and counts[names[0]] < len(intact):
            log(f"{names[0]} brought back {counts[names[0]]} of {len(intact)}: {path}")
        return kind, len(intact), counts, stopped

    timeouts = {name: 0 for name in names}
    totals = {kind: [0, 0, {name: 0 for name in names}] for kind, _ in KINDS}
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for kind, intact, counts, stopped in pool.map(measure, enumerate(copies)):
            for name in stopped:
                timeouts[name] += 1
            total = totals[kind]
            total[0] += 1
            total[1] += intact
            for name in names:
                total[2][name] += counts[name]
    if not args.keep:
        shutil.rmtree(scratch, ignore_errors=True)

    lines = [SECTION, "",
             "Generated by `bash bench/run_damage.sh`; do not edit by hand.", "",
             f"- Date: {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}; seed {args.seed}, "
             f"{args.copies} damaged cop{'y' if args.copies == 1 else 'ies'} of each archive "
             f"for each kind of damage; each contender's commands stopped after "
             f"{args.timeout} s",
             f"- Sources: the {len(archives)} archives of the corpus manifests; entries of later "
             f"methods (7, 8) are left out of the counts ({left_out} in all the copies)",
             "- An entry is intact when its local header, name and data stand in the copy byte "
             "for byte; it is brought back when the contender writes a file of its name with "
             "its content. unzek runs with `--dirs` (entries in folders), unar with `-nr`.",
             "- The row `none` is each contender's ceiling: the peers read no reduced entries, "
             "and decode the entries of the first implode writers wrongly.",
             "", "| damage | copies | intact entries | " + " | ".join(names) + " |",
             "|---|---:|---:|" + "---:|" * len(names)]
    grand = [0, 0, {name: 0 for name in names}]
    for kind, _ in KINDS:
        count, intact, per = totals[kind]
        grand[0] += count
        grand[1] += intact
        for name in names:
            grand[2][name] += per[name]
        lines.append(f"| {kind} | {count} | {intact} | " +
                     " | ".join(str(per[name]) for name in names) + " |")
    lines.append(f"| **all** | {grand[0]} | {grand[1]} | " +
                 " | ".join(f"**{grand[2][name]}**" for name in names) + " |")
    lines += ["", "Kinds of damage:", ""]
    lines += [f"- {kind}: {what}" for kind, what in KINDS]
    stopped = [f"{name} on {count} cop{'y' if count == 1 else 'ies'}"
               for name, count in timeouts.items() if count]
    if stopped:
        lines += ["", f"Stopped after {args.timeout} s (what they had written by then counts): "
                  + ", ".join(stopped) + "."]
    section = "\n".join(lines) + "\n"
    previous = ""
    if os.path.exists(args.out):
        with open(args.out, encoding="utf-8") as f:
            previous = f.read()
    head = previous.split("\n" + SECTION + "\n")[0].rstrip("\n")
    with open(args.out, "w", encoding="utf-8") as f:
        f.write((head + "\n\n" if head else "") + section)
    log("")
    log(section)
    log(f"written to {args.out}; took {time.time() - started:.0f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
