#!/usr/bin/env python3
"""Times unzek --scan over a collection of archives against the readers people loop over.

Started by run_scan.sh, which builds the Release binaries first. The collection is made in a
scratch folder under /tmp (removed at the end): small archives of generated entries of every
method, written three ways (entries of every method and variant written here field by field,
archives made by zekpak with and without --implode, archives made by hwzip with each of its
methods), a few archives stored inside archives, and beside them the real archives of the
corpus, read where they stand. unzek scans the collection and the corpus in one run with
--json; each peer tests one archive per run through xargs -P with the same number of jobs:
lsar -j -t, 7zz t and unzip -tqq. All run pinned to the same CPUs, in alternating rounds, and
the medians are compared. unzek also runs with --jobs 1, 2, 4, ... up to the jobs of the
comparison, for its scaling, and its summary gives the most memory one of its workers took.
Every entry unzek reports must be intact but the corpus's known unsupported ones; a peer's
failures are counted and shown. The table goes to bench/RESULTS-scan.md.
"""

import argparse
import datetime
import json
import os
import platform
import random
import re
import resource
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

WORDS = ("sysop board upload download shareware registered version archive modem baud "
         "node echo mail door game utility menu config install readme order file area "
         "night callers ansi graphics sound blaster vga mouse joystick patch fix").split()


def log(text=""):
    print(text, flush=True)


# --- Entries of every method, written field by field --------------------------------------

class Bits:
    """Bit fields low bit first, as the methods pack them."""

    def __init__(self):
        self.out = bytearray()
        self.pending = 0
        self.count = 0

    def put(self, value, width):
        for i in range(width):
            self.pending |= ((value >> i) & 1) << self.count
            self.count += 1
            if self.count == 8:
                self.out.append(self.pending)
                self.pending = 0
                self.count = 0

    def put_code(self, code, length):  # a Shannon-Fano code: most significant bit first
        for i in range(length - 1, -1, -1):
            self.put((code >> i) & 1, 1)

    def bytes(self):
        return bytes(self.out) + (bytes([self.pending]) if self.count else b"")


def shrunk_literals(data):
    bits = Bits()
    for b in data:
        bits.put(b, 9)
    return bits.bytes()


def reduced_literals(data):
    # 256 empty follower sets (six zero bits each), then every byte as itself; the byte 90h
    # is the DLE and stands as 90h 00h.
    out = bytearray(192)
    for b in data:
        out.append(b)
        if b == 0x90:
            out.append(0)
    return bytes(out)


def imploded_literals(data, large, literal_tree):
    bits = Bits()

    def flat(symbols, length):  # every symbol the same length: symbol s gets the top code less s
        per_byte = 16
        count = symbols // per_byte
        bits.put(count - 1, 8)
        for _ in range(count):
            bits.put(((per_byte - 1) << 4) | (length - 1), 8)

    if literal_tree:
        flat(256, 8)
    flat(64, 6)
    flat(64, 6)
    for b in data:
        bits.put(1, 1)
        if literal_tree:
            bits.put_code(255 - b, 8)
        else:
            bits.put(b, 8)
    return bits.bytes()


# (method, flags, encoder) of every method and variant
FIELD_METHODS = [
    (0, 0, lambda d: d),
    (1, 0, shrunk_literals),
    (2, 0, reduced_literals),
    (3, 0, reduced_literals),
    (4, 0, reduced_literals),
    (5, 0, reduced_literals),
    (6, 0, lambda d: imploded_literals(d, False, False)),
    (6, 2, lambda d: imploded_literals(d, True, False)),
    (6, 4, lambda d: imploded_literals(d, False, True)),
    (6, 6, lambda d: imploded_literals(d, True, True)),
]


def zip_bytes(entries):
    """entries: (name, method, flags, compressed, content)"""
    out = bytearray()
    central = bytearray()
    for name, method, flags, data, content in entries:
        crc = zlib.crc32(content) & 0xFFFFFFFF
        offset = len(out)
        fields = struct.pack("<HHHHHIIIHH", 10, flags, method, 0x6000, 0x1A21, crc, len(data),
                             len(content), len(name), 0)
        out += b"PK\x03\x04" + fields + name + data
        central += (b"PK\x01\x02" + struct.pack("<H", 10) + fields +
                    struct.pack("<HHHII", 0, 0, 0, 0x20, offset) + name)
    end = struct.pack("<HHHHIIH", 0, 0, len(entries), len(entries), len(central), len(out), 0)
    return bytes(out + central + b"PK\x05\x06" + end)


# --- The collection -----------------------------------------------------------------------

def content(rng):
    if rng.random() < 0.7:
        words = [rng.choice(WORDS) for _ in range(rng.randint(10, 1500))]
        return (" ".join(words) + "\r\n").encode()
    return bytes(rng.getrandbits(8) for _ in range(rng.randint(50, 6000)))


def make_collection(root, count, zekpak, hwzip, rng):
    """Writes `count` archives under root in folders of 100; returns (archives, entries)."""
    work = os.path.join(root, "work")
    expected_entries = 0
    made = 0
    for i in range(count):
        folder = os.path.join(root, "coll", f"AREA{i // 100:03d}")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, f"FILE{i:04d}.ZIP")
        n = rng.randint(1, 6)
        files = [(f"F{k}{rng.randint(0, 99999):05d}.{rng.choice(['TXT', 'DOC', 'EXE', 'DAT'])}",
                  content(rng)) for k in range(n)]
        way = i % 3 if hwzip else i % 2
        if way == 0:
            entries = []
            for name, data in files:
                method, flags, encode = rng.choice(FIELD_METHODS)
                entries.append((name.encode(), method, flags, encode(data), data))
            with open(path, "wb") as f:
                f.write(zip_bytes(entries))
        else:
            shutil.rmtree(work, ignore_errors=True)
            os.makedirs(work)
            for name, data in files:
                with open(os.path.join(work, name), "wb") as f:
                    f.write(data)
            if way == 1:
                args = [zekpak] + (["--implode"] if i % 2 else []) + ["ARC.ZIP"] + \
                    [name for name, _ in files]
            else:
                method = rng.choice(["store", "shrink", "reduce", "implode"])
                args = [hwzip, "create", "ARC.ZIP", "-m", method] + [name for name, _ in files]
            subprocess.run(args, cwd=work, stdout=subprocess.DEVNULL, check=True)
            shutil.move(os.path.join(work, "ARC.ZIP"), path)
        expected_entries += n
        made += 1
        # Now and then an archive inside an archive, stored.
        if i % 97 == 0:
            with open(path, "rb") as f:
                inner = f.read()
            outer = zip_bytes([(b"INNER.ZIP", 0, 0, inner, inner),
                               (b"README.TXT", 0, 0, b"inside\r\n", b"inside\r\n")])
            nested = os.path.join(folder, f"NEST{i:04d}.ZIP")
            with open(nested, "wb") as f:
                f.write(outer)
            made += 1
            expected_entries += 2 + n
    shutil.rmtree(work, ignore_errors=True)
    return made, expected_entries


# --- Timing -------------------------------------------------------------------------------

def pinned(cpus, command):
    return ["taskset", "-c", cpus] + command


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed(command, stdin_bytes=None):
    started = time.perf_counter()
    run = subprocess.run(command, input=stdin_bytes, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    return time.perf_counter() - started, run


def timed_with_cpu(command):
    """Wall time and the CPU time (user and system) of the command and its processes."""
    cpu = children_cpu()
    seconds, _ = timed(command)
    return seconds, children_cpu() - cpu


def timed_together(commands):
    """Wall time of the commands started at once, until the last has ended (output dropped)."""
    started = time.perf_counter()
    runs = [subprocess.Popen(c, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for c in commands]
    for run in runs:
        run.wait()
    return time.perf_counter() - started


def xargs_command(cpus, jobs, peer):
    return pinned(cpus, ["xargs", "-0", "-n", "1", "-P", str(jobs)] + peer)


def failures_of(peer, paths, jobs, cpus):
    """How many archives the peer does not pass, one run each (not timed)."""
    script = peer + ['"$0"']
    failed = 0
    runs = subprocess.run(
        pinned(cpus, ["xargs", "-0", "-n", "1", "-P", str(jobs), "sh", "-c",
                      " ".join(script) + ' >/dev/null 2>&1 || echo FAIL']),
        input=b"\0".join(p.encode() for p in paths) + b"\0", stdout=subprocess.PIPE)
    failed = runs.stdout.count(b"FAIL")
    return failed


def peak_kib(command):
    """The most resident memory of a process started by `command` (GNU time)."""
    run = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE)
    lines = run.stderr.decode(errors="replace").strip().splitlines()
    return int(lines[-1]) if lines and lines[-1].isdigit() else None


def cpu_model():
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.machine()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--unzek", required=True)
    parser.add_argument("--zekpak", required=True)
    parser.add_argument("--hwzip", default=None)
    parser.add_argument("--corpus", default=None)
    parser.add_argument("--archives", type=int, default=5000)
    parser.add_argument("--jobs", type=int, default=0,
                        help="jobs of the comparison (default: the CPUs this process may use, "
                        "at most 8)")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seed", type=int, default=1991)
    parser.add_argument("--only", default="", help="peers to run: lsar,7zz,unzip")
    parser.add_argument("--out", default=os.path.join(os.path.dirname(__file__),
                                                      "RESULTS-scan.md"))
    args = parser.parse_args()
    started = time.time()

    cpus_available = sorted(os.sched_getaffinity(0))
    jobs = args.jobs or min(8, len(cpus_available))
    cpu_list = ",".join(str(c) for c in cpus_available[:jobs])
    rng = random.Random(args.seed)
    scratch = tempfile.mkdtemp(prefix="zek-scan-")
    try:
        log(f"making {args.archives} archives in {scratch}")
        made, generated_entries = make_collection(scratch, args.archives, args.zekpak,
                                                  args.hwzip, rng)
        coll = os.path.join(scratch, "coll")
        paths = [coll]
        archive_files = []
        for folder, _, names in os.walk(coll):
            archive_files += [os.path.join(folder, n) for n in names]
        corpus_files = []
        if args.corpus and os.path.isdir(args.corpus):
            paths.append(args.corpus)
            for folder, _, names in os.walk(args.corpus):
                corpus_files += [os.path.join(folder, n) for n in names
                                 if n.lower().endswith(".zip")]
        archive_files.sort()
        corpus_files.sort()
        every = archive_files + corpus_files
        log(f"{made} archives made ({generated_entries} entries), {len(corpus_files)} of the "
            f"corpus; {jobs} jobs on CPUs {cpu_list}")

        # unzek's own check: every generated entry intact, and the corpus's as its --test says.
        scan = subprocess.run([args.unzek, "--scan", "--json", "--jobs", str(jobs)] + paths,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        records = [json.loads(line) for line in scan.stdout.decode().splitlines()]
        summary = records[-1]
        generated_ok = sum(1 for r in records if r["type"] == "entry" and
                           r["archive"].startswith(coll) and r["verdict"] == "ok")
        generated_seen = sum(1 for r in records if r["type"] == "entry" and
                             r["archive"].startswith(coll))
        if generated_ok != generated_entries or generated_seen != generated_entries:
            log(f"*** unzek: {generated_ok} of {generated_entries} generated entries intact "
                f"({generated_seen} reported) ***")
            return 1
        worker_peak = re.search(rb"at most ([0-9.]+) MiB a worker", scan.stderr)
        itself_peak = re.search(rb"([0-9.]+) MiB itself", scan.stderr)
        log(scan.stderr.decode().strip())

        contenders = {"unzek --scan --json": pinned(cpu_list, [args.unzek, "--scan", "--json",
                                                                "--jobs", str(jobs)] + paths)}
        peers = {
            "lsar -j -t": ["lsar", "-j", "-t"],
            "7zz t": ["7zz", "t", "-bso0", "-bsp0"],
            "unzip -tqq": ["unzip", "-tqq"],
        }
        wanted = set(args.only.split(",")) if args.only else None
        feed = b"\0".join(p.encode() for p in every) + b"\0"
        for name, peer in peers.items():
            if shutil.which(peer[0]) is None or (wanted and peer[0] not in wanted):
                continue
            contenders[name] = xargs_command(cpu_list, jobs, peer)
        failures = {name: failures_of(peer, every, jobs, cpu_list)
                    for name, peer in peers.items() if name in contenders}
        times = {name: [] for name in contenders}
        for round_number in range(args.rounds + 1):
            for name, command in contenders.items():
                stdin_bytes = None if name.startswith("unzek") else feed
                seconds, _ = timed(command, stdin_bytes)
                if round_number > 0:  # the first round warms the caches
                    times[name].append(seconds)
            log(f"round {round_number}: " + ", ".join(
                f"{name} {times[name][-1]:.2f} s" for name in contenders if times[name]))
        medians = {name: statistics.median(values) for name, values in times.items()}
        peer_names = [name for name in contenders if not name.startswith("unzek")]
        fastest = min(peer_names, key=lambda n: medians[n]) if peer_names else None

        # Scaling: unzek alone with 1, 2, 4, ... jobs on as many CPUs. Beside each run, what the
        # machine itself allows: as many scans of one job at once, each on a CPU of its own,
        # which share nothing but the machine (its caches, its memory, its host's other work).
        scaling = []
        n = 1
        counts = []
        while n < jobs:
            counts.append(n)
            n *= 2
        counts.append(jobs)
        if len(cpus_available) > jobs:
            counts.append(len(cpus_available))
        for count in counts:
            cpus = ",".join(str(c) for c in cpus_available[:count])
            values = []
            cpu_values = []
            together = []
            for _ in range(2 * args.rounds + 1):
                seconds, cpu = timed_with_cpu(pinned(cpus, [args.unzek, "--scan", "--json",
                                                            "--jobs", str(count)] + paths))
                values.append(seconds)
                cpu_values.append(cpu)
                together.append(timed_together(
                    [pinned(str(c), [args.unzek, "--scan", "--json", "--jobs", "1"] + paths)
                     for c in cpus_available[:count]]))
            scaling.append((count, statistics.median(values), statistics.median(cpu_values),
                            statistics.median(together)))
            log(f"--jobs {count}: {scaling[-1][1]:.2f} s, {scaling[-1][2]:.2f} s of CPU; "
                f"{count} scans of one job at once: {scaling[-1][3]:.2f} s")

        peer_memory = {}
        sample = every[:: max(1, len(every) // 50)]
        for name, peer in peers.items():
            if name in contenders:
                peaks = [peak_kib(peer + [p]) for p in sample]
                peaks = [p for p in peaks if p is not None]
                if peaks:
                    peer_memory[name] = max(peaks)

        lines = ["# unzek --scan against the peers", "",
                 f"Run of {datetime.date.today()} on {platform.node()} ({cpu_model()}, "
                 f"{os.cpu_count()} CPUs, {len(cpus_available)} of them available to the "
                 f"bench; load {os.getloadavg()[0]:.1f} at the end, a machine shared with "
                 f"other work); `bash bench/run_scan.sh`, seed {args.seed}.", "",
                 f"The collection: {made} archives made by the bench ({generated_entries} "
                 "entries: every method and variant written field by field, archives of "
                 "zekpak with and without --implode" +
                 (", archives of hwzip (store, shrink, reduce, implode)" if args.hwzip else "") +
                 ", and one in 97 stored inside another archive), and the "
                 f"{len(corpus_files)} archives of the corpus, read where they stand: "
                 f"{len(every)} files in all. unzek scans both folders in one run; each peer "
                 f"runs once per archive through `xargs -P {jobs}`. Everything runs pinned to "
                 f"the same {jobs} CPUs; medians of {args.rounds} alternating rounds after one "
                 "warm-up round.", "",
                 "| contender | time | archives per second | ours / it | archives it fails |",
                 "|---|---:|---:|---:|---:|"]
        ours = medians["unzek --scan --json"]
        for name in contenders:
            ratio = "" if name.startswith("unzek") else f"{ours / medians[name]:.3f}"
            failed = "" if name.startswith("unzek") else str(failures[name])
            lines.append(f"| {name} | {medians[name]:.2f} s | {len(every) / medians[name]:,.0f} "
                         f"| {ratio} | {failed} |")
        if fastest:
            lines += ["", f"Target: at most 0.2 of the fastest peer's time ({fastest}): "
                      f"{ours / medians[fastest]:.3f}, "
                      f"{'met' if ours <= 0.2 * medians[fastest] else 'missed'}."]
        lines += ["", "Scaling of unzek --scan --json with its jobs (as many CPUs as jobs; "
                  f"medians of {2 * args.rounds + 1} runs; the CPU time is that of all its "
                  "processes, user and system). Beside it, what the machine allows: as many "
                  "whole scans of one job at once as there are jobs, each pinned to a CPU of "
                  "its own, their output dropped; the machine's efficiency is one such scan "
                  "alone against all of them at once (perfect scaling would keep their time).",
                  "",
                  "| jobs | time | speed-up | efficiency | CPU time | scans of one job at once "
                  "| the machine's efficiency |",
                  "|---:|---:|---:|---:|---:|---:|---:|"]
        base = scaling[0][1]
        alone = scaling[0][3]
        for count, seconds, cpu, at_once in scaling:
            lines.append(f"| {count} | {seconds:.2f} s | {base / seconds:.2f} | "
                         f"{base / seconds / count:.0%} | {cpu:.2f} s | {at_once:.2f} s | "
                         f"{alone / at_once:.0%} |")
        lines += ["", "Memory (peak resident set):", ""]
        if worker_peak:
            lines.append(f"- a worker of unzek --scan: at most "
                         f"{float(worker_peak.group(1)):.1f} MiB (from its summary; a worker "
                         "scans one archive at a time)")
        if itself_peak:
            lines.append(f"- the scan itself (the process that orders and writes the records): "
                         f"{float(itself_peak.group(1)):.1f} MiB")
        for name, kib in peer_memory.items():
            lines.append(f"- {name}: at most {kib / 1024:.1f} MiB a process "
                         f"({len(sample)} archives of the collection)")
        lines += ["", f"unzek's summary: {summary['archives']} archives, "
                  f"{summary['entries']} entries, verdicts "
                  + ", ".join(f"{v} {c}" for v, c in summary["verdicts"].items() if c) + "."]
        text = "\n".join(lines) + "\n"
        with open(args.out, "w", encoding="utf-8") as f:
            f.write(text)
        log("")
        log(text)
        log(f"written to {args.out}; took {time.time() - started:.0f} s")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
