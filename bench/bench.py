#!/usr/bin/env python3
"""Times unzek and zekpak against the programs a user would otherwise run.

Started by run_bench.sh, which builds the Release binaries first. Every timed
run starts with a fresh empty output folder; the contenders of one group run in
turn (A B C, A B C, ...), one warm-up round first, and the medians of the
timed rounds are compared. Every contender runs pinned to one CPU (the same
for all). Every output is checked against its known content (sha256), the
peers' too; a peer that fails is left out of the comparison, a wrong result of
ours fails the whole benchmark. Ours is compared with the fastest peer of each
input and with each peer.
"""

import argparse
import datetime
import hashlib
import os
import platform
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

MB = 1e6  # MB/s figures count 10^6 bytes
MIB = 1 << 20

TEXT_ROOTS = ["/usr/share/doc", "/usr/include"]
BINARY_ROOTS = ["/usr/lib"]
# Separate debug files hold zlib-compressed sections: not what binaries are.
BINARY_SKIPPED = ("/usr/lib/debug/",)
HEADER_ROOT = "/usr/include"
# Already compressed or not text: never part of the text input.
SKIPPED_SUFFIXES = (
    ".gz", ".bz2", ".xz", ".zst", ".lz", ".lzma", ".z", ".zip", ".jar", ".png",
    ".jpg", ".jpeg", ".gif", ".ico", ".pdf", ".svgz", ".woff", ".woff2", ".ttf",
    ".otf", ".mo", ".gmo",
)
# Binaries larger than this are passed over, so that the input is many
# libraries rather than one or two huge ones.
MAX_BINARY_FILE = 4 * MIB

GROUPS = ("shrunk", "imploded", "reduced", "stored", "create", "implode", "linearity",
          "perfile", "scale")

# Many one-byte entries into one folder: the cost of each created file must not grow with the
# files already there, in any order of the names. The timed rounds of this group are capped,
# since one round takes seconds.
SCALE_ENTRIES = 200000
SCALE_ENTRIES_QUICK = 50000
SCALE_RUNS = 5
# What unzek's memory may take beyond its own for each name of the folder it writes into
# (the listing it keeps of that folder), as the README states it.
SCALE_BYTES_PER_NAME = 40

SHARED_NAMES = {  # the shared archives under 8.3 names in the work folder
    "T-shrink.ZIP": "TSHRINK.ZIP",
    "T-reduce1.ZIP": "TRED1.ZIP",
    "T-reduce4.ZIP": "TRED4.ZIP",
    "B-reduce4.ZIP": "BRED4.ZIP",
    "T-implode-4k-2t.ZIP": "TIMP4K2T.ZIP",
    "T-implode-8k-3t.ZIP": "TIMP8K3T.ZIP",
    "B-implode-8k-3t.ZIP": "BIMP8K3T.ZIP",
}


def log(text=""):
    print(text, flush=True)


def loud(text):
    print("\n*** " + text + " ***\n", file=sys.stderr, flush=True)


def sha256_file(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        while True:
            block = f.read(1 << 20)
            if not block:
                break
            digest.update(block)
    return digest.hexdigest()


def sha256_bytes(data):
    return hashlib.sha256(data).hexdigest()


def sorted_walk(root):
    """Regular files (no links) under root, in a fixed order."""
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames.sort()
        for name in sorted(filenames):
            path = os.path.join(dirpath, name)
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            yield path


def read_or_none(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def gather_text(total):
    data = bytearray()
    for root in TEXT_ROOTS:
        for path in sorted_walk(root):
            if path.lower().endswith(SKIPPED_SUFFIXES):
                continue
            content = read_or_none(path)
            if not content or b"\0" in content:
                continue
            data += content
            if len(data) >= total:
                return bytes(data[:total])
    return bytes(data)


def gather_binaries(total):
    data = bytearray()
    for root in BINARY_ROOTS:
        for path in sorted_walk(root):
            if path.startswith(BINARY_SKIPPED):
                continue
            try:
                size = os.path.getsize(path)
            except OSError:
                continue
            if size == 0 or size > MAX_BINARY_FILE:
                continue
            content = read_or_none(path)
            if not content or not content.startswith(b"\x7fELF"):
                continue
            data += content
            if len(data) >= total:
                return bytes(data[:total])
    return bytes(data)


def gather_headers(count):
    headers = [p for p in sorted_walk(HEADER_ROOT) if p.endswith(".h") and os.path.getsize(p) > 0]
    if len(headers) < count:
        sys.exit(f"only {len(headers)} headers under {HEADER_ROOT}, {count} wanted")
    return [headers[i * len(headers) // count] for i in range(count)]


def write_parts(folder, stem, ext, data, parts):
    """Splits data into parts files STEMn.EXT; returns {name: sha256}."""
    os.makedirs(folder, exist_ok=True)
    expected = {}
    size = len(data) // parts
    for i in range(parts):
        piece = data[i * size:] if i == parts - 1 else data[i * size:(i + 1) * size]
        name = f"{stem}{i + 1}.{ext}"
        with open(os.path.join(folder, name), "wb") as f:
            f.write(piece)
        expected[name] = sha256_bytes(piece)
    return expected


def copy_flat(folder, sources):
    """Copies sources into folder as H0001.H, H0002.H, ...; returns {name: sha256}."""
    os.makedirs(folder, exist_ok=True)
    expected = {}
    for i, source in enumerate(sources):
        name = f"H{i + 1:04d}.H"
        content = read_or_none(source)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(content)
        expected[name] = sha256_bytes(content)
    return expected


def folder_bytes(folder):
    return sum(os.path.getsize(os.path.join(folder, n)) for n in os.listdir(folder))


def fresh_folder(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    # The last run's files, and their removal, reach the disk now rather than during the
    # next run's time: 200 000 removed files keep the file system busy for seconds.
    os.sync()


def check_folder(folder, expected):
    """None when folder holds exactly the expected files (names compared in
    upper case, as DOS names are), else what is wrong."""
    found = {}
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if not os.path.isfile(path) or os.path.islink(path):
            return f"unexpected non-file {name}"
        found[name.upper()] = path
    want = {name.upper(): digest for name, digest in expected.items()}
    if set(found) != set(want):
        missing = sorted(set(want) - set(found))[:3]
        extra = sorted(set(found) - set(want))[:3]
        return f"files differ (missing {missing}, extra {extra})"
    for name, digest in want.items():
        if sha256_file(found[name]) != digest:
            return f"wrong content in {name}"
    return None


def describe_archive(path):
    """Entry count and methods of an archive, from its central directory."""
    names = {0: "stored", 1: "shrunk", 2: "reduced", 3: "reduced", 4: "reduced",
             5: "reduced", 6: "imploded", 8: "deflated"}
    with zipfile.ZipFile(path) as z:
        infos = z.infolist()
    counts = {}
    for info in infos:
        method = names.get(info.compress_type, f"method {info.compress_type}")
        counts[method] = counts.get(method, 0) + 1
    parts = ", ".join(f"{n} {m}" for m, n in sorted(counts.items()))
    return f"{len(infos)} entries: {parts}" if len(infos) > 1 else parts


class Contender:
    """One program in a timed group: its command, where it runs (a folder under
    the work folder, default the work folder itself) and what it must produce.
    A floor (cp) is shown beside the peers but is not one of them."""

    def __init__(self, name, argv, ours=False, check=None, cwd=None, floor=False):
        self.name = name
        self.argv = argv
        self.ours = ours
        self.check = check  # function(out folder) -> None or an error text
        self.cwd = cwd
        self.floor = floor
        self.times = []
        self.rss = 0
        self.failure = None

    @property
    def median(self):
        return statistics.median(self.times) if self.times and not self.failure else None


def idlest_cpus(allowed, seconds=1.0):
    """The allowed CPUs, the idlest over a short sample of /proc/stat first."""
    def sample():
        idle = {}
        with open("/proc/stat") as f:
            for line in f:
                m = re.match(r"cpu(\d+)\s+(.*)", line)
                if m:
                    fields = [int(x) for x in m.group(2).split()]
                    idle[int(m.group(1))] = (fields[3] + (fields[4] if len(fields) > 4 else 0),
                                             sum(fields))
        return idle
    try:
        before = sample()
        time.sleep(seconds)
        after = sample()
    except (OSError, ValueError, IndexError):
        return sorted(allowed, reverse=True)

    def idle_share(cpu):
        if cpu not in before or cpu not in after:
            return 0.0
        total = after[cpu][1] - before[cpu][1]
        return (after[cpu][0] - before[cpu][0]) / total if total > 0 else 0.0
    return sorted(allowed, key=lambda cpu: (idle_share(cpu), cpu), reverse=True)


class Bench:
    def __init__(self, args):
        self.args = args
        self.scratch = args.scratch
        self.work = os.path.join(self.scratch, "work")
        self.out = os.path.join(self.work, "OUT")
        self.rss_file = os.path.join(self.scratch, "rss.txt")
        self.unzek = os.path.join(args.build, "src/extractor/unzek")
        self.zekpak = os.path.join(args.build, "src/creator/zekpak")
        self.have_zekpak = os.access(self.zekpak, os.X_OK)
        self.peers = {p: shutil.which(p) is not None for p in ("unzip", "7zz", "zip", "cp")}
        self.hwzip = os.path.join(os.path.abspath(args.peers), "hwzip") if args.peers else None
        self.peers["hwzip"] = bool(self.hwzip) and os.access(self.hwzip, os.X_OK)
        self.quick = args.quick
        self.warmup = 1
        self.runs = args.runs or (3 if self.quick else 7)
        self.rows = []  # extraction and creation: one per input
        self.implode_sizes = []  # one per input of the implode group
        self.notes = []
        self.per_file = []
        self.scale = []  # (label, entries, ours, unzip)
        self.linearity = None
        self.targets = []
        self.ours_wrong = []
        self.skipped = []
        self.load_at_start = self.load_average()
        self.only = set(args.only.split(",")) if args.only else set(GROUPS)
        unknown = self.only - set(GROUPS)
        if unknown:
            sys.exit(f"unknown groups {sorted(unknown)}; known: {', '.join(GROUPS)}")
        if not self.peers["hwzip"]:
            where = self.hwzip or "(no --peers folder)"
            log(f"hwzip is not found ({where}): its comparisons are left out")
            self.skipped.append(f"hwzip: not found ({where}); its comparisons are left out")
        self.core, self.pin_how, self.pin_prefix, self.preexec = None, None, [], None
        self.set_up_pinning()

    # ---------------------------------------------------------------- running

    def set_up_pinning(self):
        """Every timed run goes to one CPU: os.sched_setaffinity in the child,
        else taskset; unpinned, with a message, when neither works."""
        if self.args.core is not None:
            candidates = [self.args.core]
        else:
            try:
                allowed = os.sched_getaffinity(0)
            except (AttributeError, OSError):
                allowed = set(range(os.cpu_count() or 1))
            candidates = idlest_cpus(allowed)
        core = candidates[0]

        def pin():
            os.sched_setaffinity(0, {core})
        probe = ["python3", "-c", "import os; print(sorted(os.sched_getaffinity(0)))"]
        try:
            out = subprocess.run(probe, preexec_fn=pin, stdout=subprocess.PIPE,
                                 stdin=subprocess.DEVNULL, check=True).stdout.decode().strip()
            if out == f"[{core}]":
                self.core, self.preexec = core, pin
                self.pin_how = "os.sched_setaffinity in the child, before it starts the program"
                return
        except (OSError, subprocess.SubprocessError, AttributeError):
            pass
        taskset = shutil.which("taskset")
        if taskset:
            proc = subprocess.run([taskset, "-c", str(core)] + probe, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
            if proc.returncode == 0 and proc.stdout.decode().strip() == f"[{core}]":
                self.core, self.pin_prefix = core, [taskset, "-c", str(core)]
                self.pin_how = "taskset -c from util-linux"
                return
        log(f"pinning to CPU {core} is not available here (neither sched_setaffinity nor "
            f"taskset works): the contenders run unpinned")
        self.notes.append("Pinning to one CPU was not available: the contenders ran unpinned, "
                          "wherever the scheduler put them.")

    def run_once(self, argv, cwd, capture=False):
        if os.path.exists(self.rss_file):
            os.remove(self.rss_file)
        command = self.pin_prefix + ["/usr/bin/time", "-f", "%M", "-o", self.rss_file] + argv
        start = time.perf_counter()
        proc = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE if capture else subprocess.DEVNULL,
                              stderr=subprocess.STDOUT if capture else subprocess.PIPE,
                              preexec_fn=self.preexec)
        elapsed = time.perf_counter() - start
        rss = 0
        try:
            with open(self.rss_file) as f:
                lines = [line.strip() for line in f if line.strip()]
            rss = int(lines[-1])
        except (OSError, ValueError, IndexError):
            pass
        err = (proc.stdout if capture else proc.stderr).decode("latin-1").strip()
        return elapsed, rss, proc.returncode, err

    def run_group(self, title, contenders):
        """Runs the contenders in turn, warm-up round first; fills their times."""
        log(f"== {title}")
        for round_index in range(self.warmup + self.runs):
            for c in contenders:
                if c.failure:
                    continue
                fresh_folder(self.out)
                cwd = os.path.join(self.work, c.cwd) if c.cwd else self.work
                elapsed, rss, code, err = self.run_once(c.argv, cwd)
                problem = None
                if code != 0:
                    if not err:  # some programs say why on standard output only
                        fresh_folder(self.out)
                        err = self.run_once(c.argv, cwd, capture=True)[3]
                    last = [line for line in err.splitlines() if line.strip()]
                    problem = f"exit {code}" + (f": {last[-1].strip()[:80]}" if last else "")
                elif c.check:
                    problem = c.check(self.out)
                c.rss = max(c.rss, rss)
                if problem:
                    c.failure = problem
                    if c.ours:
                        loud(f"{c.name} FAILED on {title}: {problem}")
                        self.ours_wrong.append(f"{title}: {c.name}: {problem}")
                    else:
                        log(f"   {c.name}: fails ({problem}); compared without it")
                    continue
                if round_index >= self.warmup:
                    c.times.append(elapsed)
        shutil.rmtree(self.out, ignore_errors=True)
        for c in contenders:
            if c.times and not c.failure:
                log(f"   {c.name:10s} median {c.median:8.4f} s"
                    f"  runs {' '.join(f'{t:.3f}' for t in c.times)}  RSS {c.rss} KiB")
        return contenders

    def add_row(self, method, label, nbytes, ours, peers):
        self.rows.append({"method": method, "input": label, "bytes": nbytes,
                          "ours": ours, "peers": peers})

    @staticmethod
    def fastest_peer(row, names=None):
        """The peer (not the floor) with the smallest median, among names if given."""
        timed = [p for p in row["peers"] if not p.floor and p.median
                 and (names is None or p.name in names)]
        return min(timed, key=lambda p: p.median) if timed else None

    # ------------------------------------------------------------- contenders

    def unzek_of(self, archive, expected):
        return Contender("unzek", [self.unzek, archive, "OUT"], ours=True,
                         check=lambda out: check_folder(out, expected))

    def peers_of(self, archive, expected, which=("unzip", "7zz", "hwzip")):
        result = []
        check = lambda out: check_folder(out, expected)  # noqa: E731
        if "unzip" in which and self.peers["unzip"]:
            result.append(Contender("unzip", ["unzip", archive, "-d", "OUT"], check=check))
        if "7zz" in which and self.peers["7zz"]:
            result.append(Contender("7zz", ["7zz", "x", "-y", "-oOUT", archive], check=check))
        if "hwzip" in which and self.peers["hwzip"]:
            # hwzip extracts into the folder it runs in.
            result.append(Contender("hwzip", [self.hwzip, "extract", "../" + archive],
                                    check=check, cwd="OUT"))
        return result

    def cp_of(self, sources, expected):
        return Contender("cp", ["cp"] + sources + ["OUT/"],
                         check=lambda out: check_folder(out, expected), floor=True)

    # ----------------------------------------------------------------- inputs

    def prepare(self):
        a = self.args
        size = (16 if self.quick else 64) * MIB
        self.small_many = 1000 if self.quick else 2000
        self.small_few = self.small_many // 10
        shutil.rmtree(self.scratch, ignore_errors=True)
        os.makedirs(self.work)
        log(f"preparing inputs in {self.scratch}")

        text = gather_text(size)
        binaries = gather_binaries(size)
        if len(text) < size or len(binaries) < size:
            self.notes.append(f"Only {len(text)} bytes of text and {len(binaries)} bytes of "
                              f"binaries were found; the inputs are that large.")
        self.text_expected = write_parts(os.path.join(self.work, "TEXT"), "TEXT", "TXT", text, 4)
        self.bin_expected = write_parts(os.path.join(self.work, "BIN"), "BIN", "BIN", binaries, 4)
        self.text_files = [f"TEXT/{n}" for n in sorted(self.text_expected)]
        self.bin_files = [f"BIN/{n}" for n in sorted(self.bin_expected)]
        self.text_bytes = len(text)
        self.bin_bytes = len(binaries)

        # Linearity: the text as one entry, and the text doubled (twice in a row) as one.
        self.lin = []
        for folder, copies in (("LINONE", 1), ("LINTWO", 2)):
            os.makedirs(os.path.join(self.work, folder))
            with open(os.path.join(self.work, folder, "TEXT.TXT"), "wb") as f:
                for _ in range(copies):
                    f.write(text)
            self.lin.append((folder, copies * len(text)))
        del text, binaries

        headers = gather_headers(self.small_many)
        self.small_expected = copy_flat(os.path.join(self.work, "S2000"), headers)
        self.few_expected = copy_flat(os.path.join(self.work, "S200"), headers[::10])
        self.small_bytes = folder_bytes(os.path.join(self.work, "S2000"))
        self.few_bytes = folder_bytes(os.path.join(self.work, "S200"))

        # The shared archives under 8.3 names, and their known content.
        self.shared = {}
        readme = os.path.join(a.shared, "README.md")
        table = {}
        if os.path.exists(readme):
            for line in open(readme, encoding="utf-8"):
                cells = [c.strip() for c in line.strip().strip("|").split("|")]
                if len(cells) == 5 and re.fullmatch(r"[0-9a-f]{64}", cells[4]):
                    table[cells[0]] = (cells[3], cells[4])
        for original, short in SHARED_NAMES.items():
            path = os.path.join(a.shared, original)
            if original in table and os.path.exists(path):
                os.symlink(path, os.path.join(self.work, short))
                self.shared[original] = (short, {table[original][0]: table[original][1]},
                                         zipfile.ZipFile(path).infolist()[0].file_size)
            else:
                self.skipped.append(f"{original}: not in {a.shared}")
        # The plain bytes of the shared entries, for cp: taken from an imploded
        # archive by a peer and checked against the known hash.
        self.reference = {}
        os.makedirs(os.path.join(self.work, "REF"))
        for original in ("T-implode-8k-3t.ZIP", "B-implode-8k-3t.ZIP"):
            if original not in self.shared:
                continue
            short, expected, _ = self.shared[original]
            name, digest = next(iter(expected.items()))
            for peer, argv, cwd in (("7zz", ["7zz", "x", "-y", "-oREF", short], self.work),
                                    ("unzip", ["unzip", "-o", short, "-d", "REF"], self.work),
                                    ("hwzip", [self.hwzip, "extract", "../" + short],
                                     os.path.join(self.work, "REF"))):
                if not self.peers[peer]:
                    continue
                subprocess.run(argv, cwd=cwd, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
                ref = os.path.join(self.work, "REF", name)
                if os.path.exists(ref) and sha256_file(ref) == digest:
                    self.reference[name] = f"REF/{name}"
                    break

        # The files of the corpus's PKZ204E0.ZIP (all stored), and the size of PKZ110.ZIP,
        # the same files as the imploding writer of 1991 archived them.
        self.pkz_expected, self.pkz_files, self.pkz_bytes, self.pkz110 = None, [], 0, None
        pkzip = os.path.join(a.corpus, "pkzip") if a.corpus else None
        source = os.path.join(pkzip, "PKZ204E0.ZIP") if pkzip else None
        if source and os.path.exists(source):
            folder = os.path.join(self.work, "PKZ")
            os.makedirs(folder)
            self.pkz_expected = {}
            with zipfile.ZipFile(source) as z:
                for info in z.infolist():
                    content = z.read(info)  # the CRC-32 is checked as it is read
                    with open(os.path.join(folder, info.filename), "wb") as f:
                        f.write(content)
                    self.pkz_expected[info.filename] = sha256_bytes(content)
                    self.pkz_bytes += len(content)
            self.pkz_files = [f"PKZ/{n}" for n in sorted(self.pkz_expected)]
            reference = os.path.join(pkzip, "PKZ110.ZIP")
            if os.path.exists(reference):
                self.pkz110 = os.path.getsize(reference)
        else:
            self.skipped.append(f"PKZ204E0.ZIP: not in {pkzip or '(no --corpus folder)'}; the "
                                f"implode group goes without it")

        # The stored archive: zip -0 of the binaries (no extra fields).
        self.stored_archive = None
        if self.peers["zip"]:
            subprocess.run(["zip", "-q", "-0", "-X", "-j", "STORE64.ZIP"] + self.bin_files,
                           cwd=self.work, check=True)
            with zipfile.ZipFile(os.path.join(self.work, "STORE64.ZIP")) as z:
                if all(i.compress_type == 0 and not i.flag_bits & 8 for i in z.infolist()):
                    self.stored_archive = "STORE64.ZIP"
        if not self.stored_archive:
            self.skipped.append("stored: zip -0 is missing or wrote no plain stored archive")

        # Many entries: the same one-byte entries, their names descending and shuffled.
        self.scale_archives = []
        if "scale" in self.only:
            count = SCALE_ENTRIES_QUICK if self.quick else SCALE_ENTRIES
            names = [f"E{i:06d}.DAT" for i in range(1, count + 1)]
            shuffled = list(names)
            random.Random(16).shuffle(shuffled)
            for archive, order, label in (("SCALED.ZIP", names[::-1], "names descending"),
                                          ("SCALER.ZIP", shuffled, "names in random order")):
                with zipfile.ZipFile(os.path.join(self.work, archive), "w") as z:
                    for name in order:
                        z.writestr(zipfile.ZipInfo(name, (1990, 1, 1, 0, 0, 0)), b"x")
                self.scale_archives.append((archive, label, count))
            self.scale_expected = {name: sha256_bytes(b"x") for name in names}

        # Shrunk archives made by zekpak.
        self.made = {}
        if self.have_zekpak:
            for archive, folder in (("TXT64.ZIP", "TEXT"), ("BIN64.ZIP", "BIN"),
                                    ("SMALL2K.ZIP", "S2000"), ("SMALL200.ZIP", "S200")):
                proc = subprocess.run([self.zekpak, archive, f"{folder}/*.*"], cwd=self.work,
                                      stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
                if proc.returncode != 0:
                    loud(f"zekpak {archive} {folder}/*.* ended with exit code {proc.returncode}")
                    self.ours_wrong.append(f"making {archive}: zekpak exit {proc.returncode}")
                    continue
                self.made[archive] = describe_archive(os.path.join(self.work, archive))
        else:
            log(f"zekpak is not built ({self.zekpak}): its benchmarks are skipped")
            self.skipped.append("zekpak is not built yet: no shrunk archives of ours, no "
                                "creation, linearity or cost-per-file figures")

    # ------------------------------------------------------------- the groups

    def bench_extraction(self):
        text_mib = self.text_bytes // MIB
        groups = []
        if self.have_zekpak:
            groups += [
                ("shrunk", "TXT64.ZIP", f"{text_mib} MiB text", self.text_expected, self.text_bytes),
                ("shrunk", "BIN64.ZIP", f"{self.bin_bytes // MIB} MiB binaries",
                 self.bin_expected, self.bin_bytes),
                ("shrunk", "SMALL2K.ZIP", f"{self.small_many} headers",
                 self.small_expected, self.small_bytes),
            ]
            groups = [g for g in groups if g[1] in self.made]
        for method, originals in (("shrunk", ["T-shrink.ZIP"]),
                                  ("imploded", ["T-implode-4k-2t.ZIP", "T-implode-8k-3t.ZIP",
                                                "B-implode-8k-3t.ZIP"])):
            for original in originals:
                if original in self.shared:
                    short, expected, size = self.shared[original]
                    groups.append((method, short, original, expected, size))
        for method, archive, label, expected, nbytes in groups:
            if method not in self.only:
                continue
            if archive in self.made:
                label = f"{label} (zekpak; {self.made[archive]})"
            ours = self.unzek_of(archive, expected)
            peers = self.peers_of(archive, expected)
            self.run_group(f"{method} {label}", [ours] + peers)
            self.add_row(method, label, nbytes, ours, peers)

        for original in ("T-reduce1.ZIP", "T-reduce4.ZIP", "B-reduce4.ZIP"):
            if original not in self.shared or "reduced" not in self.only:
                continue
            short, expected, size = self.shared[original]
            name = next(iter(expected))
            ours = self.unzek_of(short, expected)
            peers = self.peers_of(short, expected, which=("hwzip",))
            if name in self.reference:
                peers.append(self.cp_of([self.reference[name]], expected))
            self.run_group(f"reduced {original}", [ours] + peers)
            self.add_row("reduced", original, size, ours, peers)

        if self.stored_archive and "stored" in self.only:
            ours = self.unzek_of(self.stored_archive, self.bin_expected)
            peers = self.peers_of(self.stored_archive, self.bin_expected)
            peers.append(self.cp_of(self.bin_files, self.bin_expected))
            label = f"{self.bin_bytes // MIB} MiB binaries (zip -0)"
            self.run_group(f"stored {label}", [ours] + peers)
            self.add_row("stored", label, self.bin_bytes, ours, peers)

    def archive_check(self, expected, reader):
        """Check of a new OUT/T.ZIP: extracted by reader, content as expected."""
        def check(out):
            archive = os.path.join(out, "T.ZIP")
            if not os.path.exists(archive):
                return "no archive written"
            probe = os.path.join(self.scratch, "probe")
            fresh_folder(probe)
            subprocess.run(reader(archive, probe), stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, cwd=probe)
            problem = check_folder(probe, expected)
            shutil.rmtree(probe, ignore_errors=True)
            return f"{problem} (as read back)" if problem else None
        return check

    def bench_creation(self):
        if not self.have_zekpak:
            return
        seven = lambda a, d: ["7zz", "x", "-y", "-o" + d, a]  # noqa: E731
        unzip = lambda a, d: ["unzip", a, "-d", d]  # noqa: E731
        unzek = lambda a, d: [self.unzek, a]  # noqa: E731  (extracts into its cwd, d)
        # zekpak's archive is read back in every run, by 7zz (which reads shrink) when
        # it is there.
        ours = Contender("zekpak", [self.zekpak, "OUT/T.ZIP", "TEXT/*.*"], ours=True,
                         check=self.archive_check(self.text_expected,
                                                  seven if self.peers["7zz"] else unzek))
        peers = []
        if self.peers["zip"]:
            for level in ("-6", "-1"):
                peers.append(Contender(f"zip {level}", ["zip", "-q", level, "-X", "-j", "OUT/T.ZIP"]
                                       + self.text_files,
                                       check=self.archive_check(self.text_expected, unzip)))
        if self.peers["hwzip"]:
            # hwzip keeps the paths it is given: it runs in TEXT, the archive goes to OUT.
            hwzip = lambda a, d: [self.hwzip, "extract", a]  # noqa: E731  (into its cwd, d)
            peers.append(Contender("hwzip -m shrink",
                                   [self.hwzip, "create", "../OUT/T.ZIP", "-m", "shrink"]
                                   + [os.path.basename(f) for f in self.text_files], cwd="TEXT",
                                   check=self.archive_check(self.text_expected,
                                                            seven if self.peers["7zz"] else hwzip)))
        peers.append(self.cp_of(self.text_files, self.text_expected))
        label = f"{self.text_bytes // MIB} MiB text"
        if "create" in self.only:
            self.run_group(f"create {label}", [ours] + peers)
            self.add_row("create", label, self.text_bytes, ours, peers)
        if "linearity" not in self.only:
            return

        # Linearity: one entry of the text, one of the text doubled.
        (one_folder, one_bytes), (two_folder, two_bytes) = self.lin
        one = Contender(f"zekpak {one_bytes // MIB} MiB",
                         [self.zekpak, "OUT/T.ZIP", f"{one_folder}/*.*"], ours=True)
        two = Contender(f"zekpak {two_bytes // MIB} MiB",
                         [self.zekpak, "OUT/T.ZIP", f"{two_folder}/*.*"], ours=True)
        self.run_group("linearity: the text and the text doubled, one entry each", [one, two])
        if one.median and two.median:
            self.linearity = (one_bytes, two_bytes, one.median, two.median,
                              max(one.rss, two.rss))

    def bench_implode(self):
        """zekpak --implode against hwzip's implode, timed, with the size of every archive;
        zip -9 and zekpak's default run give sizes only (deflate is no method a DOS reader
        of this generation reads)."""
        if not self.have_zekpak or "implode" not in self.only:
            return
        seven = lambda a, d: ["7zz", "x", "-y", "-o" + d, a]  # noqa: E731
        hwzip_reader = lambda a, d: [self.hwzip, "extract", a]  # noqa: E731  (into its cwd)
        reader = seven if self.peers["7zz"] else hwzip_reader
        inputs = [(f"{self.text_bytes // MIB} MiB text", "TEXT", self.text_files,
                   self.text_expected, self.text_bytes),
                  (f"{self.bin_bytes // MIB} MiB binaries", "BIN", self.bin_files,
                   self.bin_expected, self.bin_bytes)]
        if self.pkz_expected:
            inputs.append(("PKZ204E0's 15 files", "PKZ", self.pkz_files, self.pkz_expected,
                           self.pkz_bytes))
        for label, folder, files, expected, nbytes in inputs:
            sizes = {}

            def sized(name, check):
                def run_check(out):
                    archive = os.path.join(out, "T.ZIP")
                    if os.path.exists(archive):
                        sizes[name] = os.path.getsize(archive)
                    return check(out)
                return run_check
            ours = Contender("zekpak --implode",
                             [self.zekpak, "--implode", "OUT/T.ZIP", f"{folder}/*.*"], ours=True,
                             check=sized("zekpak --implode",
                                         self.archive_check(expected, reader)))
            peers = []
            if self.peers["hwzip"]:
                peers.append(Contender("hwzip -m implode",
                                       [self.hwzip, "create", "../OUT/T.ZIP", "-m", "implode"]
                                       + [os.path.basename(f) for f in files], cwd=folder,
                                       check=sized("hwzip -m implode",
                                                   self.archive_check(expected, reader))))
            self.run_group(f"implode {label}", [ours] + peers)
            self.add_row("implode", label, nbytes, ours, peers)
            # Sizes only, one run each.
            once = [("zekpak", [self.zekpak, "OUT/T.ZIP", f"{folder}/*.*"], None)]
            if self.peers["zip"]:
                once.append(("zip -9", ["zip", "-q", "-9", "-X", "-j", "OUT/T.ZIP"] + files, None))
            for name, argv, cwd in once:
                fresh_folder(self.out)
                code = self.run_once(argv, cwd or self.work)[2]
                archive = os.path.join(self.out, "T.ZIP")
                if code == 0 and os.path.exists(archive):
                    sizes[name] = os.path.getsize(archive)
            shutil.rmtree(self.out, ignore_errors=True)
            if folder == "PKZ" and self.pkz110:
                sizes["PKZ110.ZIP"] = self.pkz110
            self.implode_sizes.append((label, nbytes, sizes))

    def implode_size_table(self):
        names = ["zekpak --implode", "hwzip -m implode", "PKZ110.ZIP", "zekpak", "zip -9"]
        lines = ["## Archive sizes of the implode group", "",
                 "Bytes of each archive of the same files: `zekpak --implode` (imploded, shrunk "
                 "or stored, whichever is smallest), hwzip's `-m implode`, PKZ110.ZIP (PKZIP "
                 "1.10's archive of PKZ204E0's files, from the corpus), `zekpak` without the "
                 "option (shrunk or stored) and `zip -9` (deflate, which no DOS reader of this "
                 "generation reads). The ratio is zekpak --implode's size over each other's.",
                 "", "| input | MB | " + " | ".join(names) + " |",
                 "|---|---:|" + "---:|" * len(names)]
        for label, nbytes, sizes in self.implode_sizes:
            ours = sizes.get(names[0])
            cells = []
            for name in names:
                size = sizes.get(name)
                if size is None:
                    cells.append("-")
                elif name == names[0] or not ours:
                    cells.append(f"{size:,}")
                else:
                    cells.append(f"{size:,} ({ours / size:.3f})")
            lines.append(f"| {label} | {nbytes / MB:.1f} | " + " | ".join(cells) + " |")
        return lines + [""]

    def bench_per_file(self):
        if not self.have_zekpak or "perfile" not in self.only:
            return
        few, many = self.small_few, self.small_many
        cases = [
            ("zekpak", Contender(f"zekpak {few}", [self.zekpak, "OUT/T.ZIP", "S200/*.*"], ours=True),
             Contender(f"zekpak {many}", [self.zekpak, "OUT/T.ZIP", "S2000/*.*"], ours=True)),
        ]
        if "SMALL200.ZIP" in self.made and "SMALL2K.ZIP" in self.made:
            a = self.unzek_of("SMALL200.ZIP", self.few_expected)
            b = self.unzek_of("SMALL2K.ZIP", self.small_expected)
            a.name, b.name = f"unzek {few}", f"unzek {many}"
            cases.append(("unzek", a, b))
        for program, a, b in cases:
            self.run_group(f"cost per file: {program}, {few} and {many} headers", [a, b])
            if a.median and b.median:
                self.per_file.append((program, few, self.few_bytes, a.median,
                                      many, self.small_bytes, b.median, max(a.rss, b.rss)))

    def bench_scale(self):
        if "scale" not in self.only:
            return
        runs = self.runs
        self.runs = min(runs, SCALE_RUNS)
        for archive, label, count in self.scale_archives:
            ours = self.unzek_of(archive, self.scale_expected)
            peers = self.peers_of(archive, self.scale_expected, which=("unzip",))
            self.run_group(f"many entries: {count} one-byte entries, {label}", [ours] + peers)
            self.scale.append((label, count, ours, peers[0] if peers else None))
        self.runs = runs

    # ----------------------------------------------------------------- report

    def machine(self):
        cpu = platform.processor() or "?"
        try:
            for line in open("/proc/cpuinfo"):
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
        except OSError:
            pass
        def first_line(argv):
            try:
                out = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     stdin=subprocess.DEVNULL,
                                     cwd=self.scratch).stdout.decode("latin-1")
            except OSError:
                return "missing"
            lines = [line.strip() for line in out.splitlines() if line.strip()]
            return lines[0] if lines else "?"
        repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        commit = first_line(["git", "-C", repo, "rev-parse", "--short", "HEAD"])
        dirty = subprocess.run(["git", "-C", repo, "status", "--porcelain", "--", "src"],
                               stdout=subprocess.PIPE).stdout.strip()
        return [
            f"- Date: {datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC",
            f"- Machine: {os.cpu_count()} CPUs (nproc {first_line(['nproc'])}), {cpu}, "
            f"{platform.system()} {platform.release()}",
            f"- Build: Release ({first_line(['c++', '--version'])}), commit {commit}"
            + (" with uncommitted changes in src/" if dirty else ""),
            f"- Peers: {first_line(['unzip', '-v'])}; {first_line(['7zz'])}; "
            f"{self.zip_version()}; "
            + (f"{first_line([self.hwzip])} ({self.hwzip})" if self.peers["hwzip"]
               else "hwzip not found"),
            "- Pinning: " + (f"every timed run on CPU {self.core} (the program and the "
                             f"/usr/bin/time around it; {self.pin_how}); "
                             + ("given by --core" if self.args.core is not None else
                                "chosen as the idlest allowed CPU over 1 s before the start")
                             if self.core is not None else
                             "not available, the contenders ran unpinned"),
            f"- Load average (1 minute) at the start and at the end: {self.load_at_start} and "
            f"{self.load_average()}: other work on the machine slows every contender alike, "
            f"but makes the figures noisier",
            f"- Runs: {self.warmup} warm-up round, then {self.runs} timed rounds, the contenders "
            f"of a group in turn (A B C, A B C, ...); figures are medians"
            + (" (quick run: smaller inputs, fewer rounds)" if self.quick else ""),
        ]

    @staticmethod
    def load_average():
        try:
            with open("/proc/loadavg") as f:
                return f.read().split()[0]
        except OSError:
            return "?"

    @staticmethod
    def zip_version():
        try:
            out = subprocess.run(["zip", "-v"], stdout=subprocess.PIPE,
                                 stdin=subprocess.DEVNULL).stdout.decode("latin-1")
        except OSError:
            return "zip missing"
        for line in out.splitlines():
            if line.startswith("This is Zip"):
                return line.strip()
        return "zip ?"

    @staticmethod
    def rate(nbytes, seconds):
        return f"{nbytes / MB / seconds:.0f}" if seconds else "-"

    @staticmethod
    def ratio(ours, other):
        return ours.median / other.median if ours.median and other.median else None

    def headline(self):
        """One line per input: our speed, the fastest peer's, our time as a
        multiple of the fastest peer's and of each peer's."""
        lines = ["## Headline", "",
                 "Time of ours as a multiple of the fastest peer's, and of each peer's "
                 "(below 1: ours is faster). `cp` is the floor, not a peer.", "",
                 "| method | input | ours MB/s | fastest peer | its MB/s | time ours / fastest "
                 "| time ours / each peer |",
                 "|---|---|---:|---|---:|---:|---|"]
        for r in self.rows:
            ours = r["ours"]
            best = self.fastest_peer(r)
            ours_rate = (f"**{ours.name} fails**" if ours.failure
                         else f"{self.rate(r['bytes'], ours.median)}")
            ratio = self.ratio(ours, best) if best else None
            each = []
            for p in r["peers"]:
                if p.failure:
                    each.append(f"{p.name} fails")
                elif self.ratio(ours, p):
                    each.append(f"{p.name} {self.ratio(ours, p):.2f}"
                                + (" (floor)" if p.floor else ""))
            lines.append(f"| {r['method']} | {r['input']} | {ours_rate} | "
                         f"{best.name if best else '-'} | "
                         f"{self.rate(r['bytes'], best.median) if best else '-'} | "
                         f"{f'**{ratio:.2f}**' if ratio else '-'} | {', '.join(each) or '-'} |")
        return lines + [""]

    def extraction_table(self):
        lines = [
            "| method | input | MB | program | MB/s | median s | fastest - slowest run (s) "
            "| time ours / this | peak RSS (KiB) |",
            "|---|---|---:|---|---:|---:|---:|---:|---:|",
        ]
        for r in self.rows:
            ours = r["ours"]
            best = self.fastest_peer(r)
            for c in [ours] + r["peers"]:
                name = f"**{c.name}**" if c.ours else c.name
                if c is best:
                    name += " (fastest peer)"
                elif c.floor:
                    name += " (floor)"
                if c.failure:
                    rate = "**fails** (see Notes)" if c.ours else "fails"
                    median = spread = "-"
                else:
                    rate = self.rate(r["bytes"], c.median)
                    median = f"{c.median:.4f}" if c.median else "-"
                    spread = f"{min(c.times):.3f} - {max(c.times):.3f}" if c.times else "-"
                ratio = "" if c.ours else (f"{self.ratio(ours, c):.2f}" if self.ratio(ours, c)
                                           else "-")
                lines.append(f"| {r['method']} | {r['input']} | {r['bytes'] / MB:.1f} | {name} "
                             f"| {rate} | {median} | {spread} | {ratio} | {c.rss} |")
        return lines

    def evaluate_targets(self):
        """The targets, each as a ratio of times in this run."""
        t = self.targets
        for r in self.rows:
            method, label, ours = r["method"], r["input"], r["ours"]
            limits = {"imploded": 0.5, "shrunk": 0.45, "reduced": 0.5}
            if method in limits and not (method == "shrunk" and "headers" in label):
                best = self.fastest_peer(r)
                t.append((f"unzek {method}, {label}: at most {limits[method]} x the fastest "
                          f"peer ({best.name if best else 'none ran'})",
                          self.ratio(ours, best) if best else None, limits[method]))
            elif method == "stored":
                peer = self.fastest_peer(r, ("7zz",))
                t.append((f"unzek stored, {label}: at most 1.0 x 7zz",
                          self.ratio(ours, peer) if peer else None, 1.0))
            elif method == "create":
                for name, limit in (("zip -6", 0.6), ("hwzip -m shrink", 0.5)):
                    peer = self.fastest_peer(r, (name,))
                    t.append((f"zekpak, {label}: at most {limit} x {name}",
                              self.ratio(ours, peer) if peer else None, limit))
        for r in self.rows:
            if r["method"] != "implode":
                continue
            peer = self.fastest_peer(r, ("hwzip -m implode",))
            t.append((f"zekpak --implode, {r['input']}: at most 1.0 x hwzip -m implode",
                      self.ratio(r["ours"], peer) if peer else None, 1.0))
        for label, _, sizes in self.implode_sizes:
            ours = sizes.get("zekpak --implode")
            others = ["hwzip -m implode"] + (["PKZ110.ZIP"] if "PKZ110.ZIP" in sizes else [])
            for name in others:
                other = sizes.get(name)
                t.append((f"zekpak --implode archive of {label} smaller than {name}'s "
                          f"(size ratio)", ours / other if ours and other else None, 0.9999))
        if self.linearity:
            one_b, two_b, one_s, two_s, _ = self.linearity
            t.append((f"zekpak linear: {two_b // MIB} MiB in at most 2.2 x the time of "
                      f"{one_b // MIB} MiB", two_s / one_s, 2.2))
        for program, few, _, few_s, many, _, many_s, _ in self.per_file:
            t.append((f"{program}: time per file of {many} files no more than of {few} "
                      f"(10% allowed for noise)", (many_s / many) / (few_s / few), 1.1))
        for label, count, ours, unzip in self.scale:
            t.append((f"unzek, {count} one-byte entries into one folder, {label}: at most "
                      f"1.0 x unzip", self.ratio(ours, unzip) if unzip else None, 1.0))
            if ours.rss and not ours.failure:
                bound = 3.0 + count * SCALE_BYTES_PER_NAME / MIB
                t.append((f"peak RSS of unzek, {count} entries into one folder, {label}: at "
                          f"most 3 MiB + {SCALE_BYTES_PER_NAME} bytes per name (MiB)",
                          ours.rss / 1024, round(bound, 1)))
        peak = [r["ours"].rss for r in self.rows if not r["ours"].failure]
        peak += [x[-1] for x in self.per_file]
        if self.linearity:
            peak.append(self.linearity[-1])
        if peak:
            t.append(("peak RSS of unzek and zekpak below 4 MiB on every input but the many "
                      "entries (MiB)",
                      max(peak) / 1024, 4.0))

    def report(self):
        self.evaluate_targets()
        lines = ["# Benchmark results", "",
                 "Generated by `bash bench/run_bench.sh" + (" --quick" if self.quick else "")
                 + (f" --only {self.args.only}" if self.args.only else "")
                 + "`; do not edit by hand.", ""]
        lines += self.machine()
        lines += ["", "Extraction runs into a fresh empty folder each time; every output is "
                  "checked against its sha256. MB/s counts 10^6 bytes of uncompressed data "
                  "(written by the extractors, read by the creators); `cp` copies the same "
                  "bytes and is the floor. "
                  + ("Every contender runs pinned to the one CPU named above. "
                     if self.core is not None else "")
                  + "A peer that fails or writes wrong bytes is shown as failing and left "
                  "out of the comparison; the fastest peer of a row is the one with the "
                  "smallest median among those that did not fail. Peak RSS is "
                  "`/usr/bin/time -f %M`, the largest of the runs.", ""]
        lines += self.headline()
        lines += ["## Extraction and creation", ""]
        lines += self.extraction_table()
        if self.implode_sizes:
            lines += [""] + self.implode_size_table()
        if self.linearity:
            one_b, two_b, one_s, two_s, rss = self.linearity
            lines += ["", "## Linearity of zekpak (one entry: the text, then the text doubled)", "",
                      "| input | seconds | MB/s |", "|---|---:|---:|",
                      f"| {one_b // MIB} MiB | {one_s:.3f} | {self.rate(one_b, one_s)} |",
                      f"| {two_b // MIB} MiB | {two_s:.3f} | {self.rate(two_b, two_s)} |",
                      "", f"Time ratio for double the input: {two_s / one_s:.2f}; "
                      f"peak RSS {rss} KiB."]
        if self.per_file:
            lines += ["", "## Cost per file (small headers from /usr/include)", "",
                      "| program | files | MB | seconds | ms per file | peak RSS (KiB) |",
                      "|---|---:|---:|---:|---:|---:|"]
            for program, few, few_b, few_s, many, many_b, many_s, rss in self.per_file:
                lines.append(f"| {program} | {few} | {few_b / MB:.2f} | {few_s:.3f} | "
                             f"{1000 * few_s / few:.3f} | {rss} |")
                lines.append(f"| {program} | {many} | {many_b / MB:.2f} | {many_s:.3f} | "
                             f"{1000 * many_s / many:.3f} | {rss} |")
        if self.scale:
            lines += ["", "## Many entries into one folder (one byte each, stored)", "",
                      "| names | entries | program | median s | entries/s | time ours / unzip "
                      "| peak RSS (KiB) |", "|---|---:|---|---:|---:|---:|---:|"]
            for label, count, ours, unzip in self.scale:
                for c in (ours, unzip):
                    if c is None:
                        continue
                    if c.failure:
                        lines.append(f"| {label} | {count} | {c.name} | fails | - | - | "
                                     f"{c.rss} |")
                        continue
                    ratio = self.ratio(ours, unzip) if unzip else None
                    shown = f"{ratio:.2f}" if c.ours and ratio else ""
                    lines.append(f"| {label} | {count} | {'**' + c.name + '**' if c.ours else c.name} "
                                 f"| {c.median:.3f} | {count / c.median:.0f} | {shown} | "
                                 f"{c.rss} |")
        lines += ["", "## Targets", "", "| target | measured | limit | holds |",
                  "|---|---:|---:|---|"]
        for text, value, limit in self.targets:
            if value is None:
                lines.append(f"| {text} | - | {limit} | not measured |")
            else:
                lines.append(f"| {text} | {value:.2f} | {limit} | "
                             f"{'yes' if value <= limit else '**no**'} |")
        if self.ours_wrong or self.skipped or self.notes:
            lines += ["", "## Notes", ""]
            lines += [f"- WRONG OUTPUT OR FAILURE OF OURS: {w}" for w in self.ours_wrong]
            lines += [f"- Skipped: {s}" for s in self.skipped]
            lines += [f"- {n}" for n in self.notes]
        peer_fails = [(p.name, r["input"], p.failure) for r in self.rows for p in r["peers"]
                      if p.failure]
        if peer_fails:
            if not (self.ours_wrong or self.skipped or self.notes):
                lines += ["", "## Notes", ""]
            for peer, label, why in peer_fails:
                lines.append(f"- {peer} fails on {label} ({why}); the fastest peer is taken "
                             f"among the others.")
        text = "\n".join(lines) + "\n"
        text += kept_damage_section(self.args.out)
        with open(self.args.out, "w", encoding="utf-8") as f:
            f.write(text)
        log("")
        log(text)
        log(f"written to {self.args.out}")


def kept_damage_section(path):
    """The section that bench/damage.py writes at the end of the results, kept as it stands
    (with a blank line before it), or nothing."""
    heading = "\n## Damaged archives\n"
    try:
        with open(path, encoding="utf-8") as f:
            old = f.read()
    except OSError:
        return ""
    at = old.find(heading)
    return "" if at < 0 else old[at:]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="build folder with the Release binaries")
    parser.add_argument("--shared", required=True, help="folder of the shared benchmark archives")
    parser.add_argument("--peers", help="folder holding the hwzip peer (left out when absent)")
    parser.add_argument("--corpus", help="the corpus folder, for PKZ204E0.ZIP and PKZ110.ZIP "
                        "(left out when absent)")
    parser.add_argument("--core", type=int, help="the CPU to pin every contender to "
                        "(default: the idlest allowed one)")
    parser.add_argument("--scratch", help="scratch folder under /tmp (wiped; default: a new one)")
    parser.add_argument("--out", help="the Markdown file to write")
    parser.add_argument("--quick", action="store_true", help="16 MiB inputs, 3 timed rounds")
    parser.add_argument("--runs", type=int, help="timed rounds per group")
    parser.add_argument("--only", help="comma-separated groups to run: " + ",".join(GROUPS))
    args = parser.parse_args()
    if not args.scratch:
        args.scratch = tempfile.mkdtemp(prefix="zek-bench-", dir="/tmp")
    if not os.path.isabs(args.scratch) or not args.scratch.startswith("/tmp/"):
        sys.exit("the scratch folder must lie under /tmp")
    if not args.out:
        here = os.path.dirname(os.path.abspath(__file__))
        args.out = ("/tmp/zek-bench-RESULTS-quick.md" if args.quick
                    else os.path.join(here, "RESULTS.md"))
    bench = Bench(args)
    started = time.time()
    bench.prepare()
    bench.bench_extraction()
    bench.bench_creation()
    bench.bench_implode()
    bench.bench_per_file()
    bench.bench_scale()
    bench.report()
    shutil.rmtree(bench.scratch, ignore_errors=True)
    log(f"benchmark took {time.time() - started:.0f} s")
    if bench.ours_wrong:
        loud("unzek or zekpak produced wrong output or failed:\n    " + "\n    ".join(bench.ours_wrong))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
