#!/usr/bin/env python3
"""The benchmark's report: reads what bench/run.sh measured in a results folder and prints the
tables and one PASS or FAIL line per target as Markdown.

    python3 bench/report.py RESULTS [--strict]

RESULTS holds hyperfine's JSON (survey-NAME.json, extract-NAME.json), the callgrind output of
the survey-only runs (callgrind.ZN.out, callgrind.SN.out for the ZIPs written into a pipe, and
callgrind.RN.out and callgrind.VN.out for the RARs),
and the three files run.sh writes: settings (KEY=value
lines), inputs.tsv (name, kind, members, megabytes) and memory.tsv (name, run, KiB). With
--strict the exit status is 1 when a target fails.
"""
import json
import os
import pathlib
import platform
import sys

SURVEY_MAX_RATIO = 0.10
LIBRARY_SURVEY_MAX_RATIO = 0.50  # 7Z and TAR.GZ, whose headers libarchive reads
LIBRARY_KINDS = ("7z", "tgz")
RAR_KINDS = ("rar", "rar5")  # RAR 1.5 to 4 and RAR 5, stored, from the tests' builder
STREAMED_SURVEY_MAX_RATIO = 0.50  # a ZIP written into a pipe: its central directory is read
EXTRACT_MAX_RATIO = 1.10  # against the archiver started by timeout, as updesc starts it
RSS_MAX_KIB = 4096
RSS_GROWTH_MAX_KIB = 256
INSTR_MAX_DRIFT = 0.20


def read_settings(results):
    settings = {}
    for line in (results / "settings").read_text().splitlines():
        key, _, value = line.partition("=")
        settings[key] = value
    return settings


def read_rows(path):
    if not path.exists():
        return []
    return [line.split("\t") for line in path.read_text().splitlines() if line]


def medians(results, tag):
    """Median seconds by command label, from hyperfine's JSON."""
    path = results / f"{tag}.json"
    if not path.exists():
        return {}
    return {r["command"]: r["median"] for r in json.loads(path.read_text())["results"]}


def instructions(results, name):
    """The survey-only run's instruction total on NAME.ZIP, from callgrind's summary line."""
    path = results / f"callgrind.{name}.out"
    if not path.exists():
        return None
    for line in path.read_text(errors="replace").splitlines():
        if line.startswith("summary:"):
            return int(line.split()[1])
    return None


def extension(kind):
    return "RAR" if kind in RAR_KINDS else kind.upper()


def ms(seconds):
    if seconds is None:
        return "-"
    return f"{seconds * 1000:.2f}" if seconds < 0.01 else f"{seconds * 1000:.1f}"


def ratio(a, b):
    return a / b if a is not None and b else None


def shown(value, digits=3):
    return "-" if value is None else f"{value:.{digits}f}"


def grouped(number):
    return f"{number:,}"


class Report:
    def __init__(self, results):
        self.results = results
        self.settings = read_settings(results)
        self.seven_zip = self.settings.get("SEVEN_ZIP", "7zz")
        self.peers_only = self.settings.get("PEERS_ONLY") == "1"
        self.rows = read_rows(results / "inputs.tsv")
        self.memory = {(name, run): int(kib) for name, run, kib in read_rows(results / "memory.tsv")}
        self.verdicts = []
        self.lines = []

    def say(self, line=""):
        self.lines.append(line)

    def verdict(self, value, limit, text, strict_below=False):
        ok = value is not None and (value < limit if strict_below else value <= limit)
        self.verdicts.append(ok)
        self.say(f"- {'PASS' if ok else 'FAIL'} {text}")

    def machine(self):
        cpu = next((line.split(": ", 1)[1] for line in open("/proc/cpuinfo")
                    if line.startswith("model name")), "unknown CPU")
        gib = next(int(line.split()[1]) for line in open("/proc/meminfo")
                   if line.startswith("MemTotal")) / 1048576
        s = self.settings
        self.say(f"## updesc benchmark, {s.get('DATE', '')}")
        self.say()
        self.say(f"Machine: {os.cpu_count()} CPUs, {cpu}, {platform.system()} "
                 f"{platform.release()}, {gib:.0f} GiB.")
        self.say(f"Tools: {s.get('TOOLS', '')}.")
        if not self.peers_only:
            self.say(f"updesc: {s.get('UPDESC', '')} ({s.get('UPDESC_BYTES', '?')} bytes).")
        self.say(f"hyperfine -N, {s.get('WARMUP')} warm-up runs and {s.get('RUNS')} runs per "
                 f"command, archives in the page cache ({s.get('ARCH')}).")
        self.say()

    def survey_table(self):
        peers = ["unzip -Z1", "unzip -l", "bsdtar -tf", f"{self.seven_zip} l", "arj l", "tar -tzf",
                 "lsar"]
        self.say("### Survey-only run: no FILE_ID.DIZ, description file present, no options "
                 "(median ms)")
        self.say()
        self.say("| Archive | Members | MB | updesc | " + " | ".join(peers) +
                 " | fastest peer | updesc / fastest |")
        self.say("|---|---:|---:|---:|" + "---:|" * len(peers) + "---|---:|")
        self.survey = {}
        for name, kind, members, mb in self.rows:
            times = medians(self.results, f"survey-{name}")
            present = [(times[p], p) for p in peers if p in times]
            fastest = min(present) if present else (None, "-")
            self.survey[name] = (ratio(times.get("updesc"), fastest[0]), fastest)
            cells = [ms(times.get(p)) for p in peers]
            self.say(f"| {name}.{extension(kind)} | {grouped(int(members))} | {mb} | "
                     f"{ms(times.get('updesc'))} | " + " | ".join(cells) +
                     f" | {fastest[1]} | {shown(self.survey[name][0])} |")
        self.say()

    def extraction_table(self):
        self.say("### Extraction run: FILE_ID.DIZ extracted, description file written (median ms)")
        self.say()
        self.say("| Archive | Members | updesc | archiver alone | archiver | updesc / archiver | "
                 "updesc's own cost | archiver started by timeout | updesc / timeout |")
        self.say("|---|---:|---:|---|---:|---:|---:|---:|---:|")
        self.extraction = {}
        labels = {"zip": "unzip -o", "arj": "arj e", "7z": f"{self.seven_zip} e", "tgz": "bsdtar -x",
                  "rar": "unar", "rar5": "bsdtar -x"}
        for name, kind, members, _ in self.rows:
            label = labels[kind]
            times = medians(self.results, f"extract-{name}")
            updesc, alone = times.get("updesc"), times.get(label)
            started = times.get(f"timeout {label}")
            self.extraction[name] = (ratio(updesc, alone), ratio(updesc, started))
            own = "-" if updesc is None or alone is None else f"{(updesc - alone) * 1000:+.1f}"
            self.say(f"| {name}D.{extension(kind)} | {grouped(int(members) + 1)} | {ms(updesc)} | "
                     f"{label} {name}D.{extension(kind)} FILE_ID.DIZ | {ms(alone)} | "
                     f"{shown(self.extraction[name][0])} | {own} | {ms(started)} | "
                     f"{shown(self.extraction[name][1])} |")
        self.say()

    def memory_table(self):
        self.say(f"### Peak resident memory (KiB, largest of {self.settings.get('MEM_RUNS')} runs, "
                 "/usr/bin/time -v)")
        self.say()
        self.say("| Archive | Members | updesc survey-only | updesc extraction run (with the "
                 "archiver child) | archiver alone |")
        self.say("|---|---:|---:|---:|---:|")
        for name, kind, members, _ in self.rows:
            cells = [str(self.memory.get((name, run), "-"))
                     for run in ("survey", "extract", "archiver")]
            self.say(f"| {name}.{extension(kind)} | {grouped(int(members))} | " + " | ".join(cells) +
                     " |")
        self.say()

    def instruction_table(self):
        self.counts = [int(n) for n in ["1"] + self.settings.get("ZIP_SIZES", "").split()]
        self.instr = {n: instructions(self.results, f"Z{n}") for n in self.counts}
        streamed = [int(n) for n in self.settings.get("STREAMED_SIZES", "").split()]
        self.streamed_instr = {n: instructions(self.results, f"S{n}") for n in streamed}
        rars = [int(n) for n in self.settings.get("RAR_SIZES", "").split()]
        # Each RAR generation's counts, above its own one-member archive.
        self.rar_instr = {(letter, n): instructions(self.results, f"{letter}{n}")
                          for letter in "RV" for n in [1] + rars}
        self.say("### Instructions of the survey-only run (valgrind --tool=callgrind)")
        self.say()
        self.say("| Archive | Members | Instructions | per member | per member above its one-member "
                 "archive |")
        self.say("|---|---:|---:|---:|---:|")
        rows = [(f"Z{n}.ZIP", n, total, self.marginal(n, total)) for n, total in self.instr.items()]
        rows += [(f"S{n}.ZIP", n, total, self.marginal(n, total))
                 for n, total in self.streamed_instr.items()]
        rows += [(f"{letter}{n}.RAR", n, total, self.rar_marginal(letter, n))
                 for (letter, n), total in self.rar_instr.items()]
        for name, n, total, above in rows:
            per = "-" if total is None else f"{total / n:.0f}"
            self.say(f"| {name} | {grouped(n)} | {'-' if total is None else grouped(total)} | "
                     f"{per} | {shown(above, 1)} |")
        self.say()

    def marginal(self, n, total=None):
        """Instructions per member once the fixed cost of a one-member run is taken off."""
        total = self.instr.get(n) if total is None else total
        if n == 1 or total is None or self.instr.get(1) is None:
            return None
        return (total - self.instr[1]) / (n - 1)

    def rar_marginal(self, letter, n):
        """The same for a RAR of one generation (R: RAR 1.5 to 4, V: RAR 5)."""
        total, fixed = self.rar_instr.get((letter, n)), self.rar_instr.get((letter, 1))
        if n == 1 or total is None or fixed is None:
            return None
        return (total - fixed) / (n - 1)

    def targets(self):
        zips = [int(n) for n in self.settings.get("ZIP_SIZES", "").split()]
        smallest, largest = f"Z{zips[0]}", f"Z{zips[-1]}"
        self.say("### Targets")
        self.say()
        value, (best, label) = self.survey.get(largest, (None, (None, "-")))
        self.verdict(value, SURVEY_MAX_RATIO,
                     f"survey-only run on {largest}.ZIP: {shown(value)} × the fastest peer "
                     f"({label}, {ms(best)} ms); target ≤ {SURVEY_MAX_RATIO}")
        for name, kind, members, _ in self.rows:
            if not name.startswith("S") or kind != "zip":
                continue
            value, (best, label) = self.survey.get(name, (None, (None, "-")))
            self.verdict(value, STREAMED_SURVEY_MAX_RATIO,
                         f"survey-only run on {name}.ZIP ({grouped(int(members))} members written "
                         f"into a pipe): {shown(value)} × the fastest peer ({label}, {ms(best)} ms); "
                         f"target ≤ {STREAMED_SURVEY_MAX_RATIO}")
        for name, kind, _, _ in self.rows:
            if kind not in RAR_KINDS:
                continue
            value, (best, label) = self.survey.get(name, (None, (None, "-")))
            self.verdict(value, SURVEY_MAX_RATIO,
                         f"survey-only run on {name}.RAR ({'RAR 5' if kind == 'rar5' else 'RAR 1.5 to 4'}): "
                         f"{shown(value)} × the fastest peer ({label}, {ms(best)} ms); "
                         f"target ≤ {SURVEY_MAX_RATIO}")
        for name, kind, _, _ in self.rows:
            if kind not in LIBRARY_KINDS:
                continue
            value, (best, label) = self.survey.get(name, (None, (None, "-")))
            self.verdict(value, LIBRARY_SURVEY_MAX_RATIO,
                         f"survey-only run on {name}.{kind.upper()}: {shown(value)} × the fastest "
                         f"peer ({label}, {ms(best)} ms); target ≤ {LIBRARY_SURVEY_MAX_RATIO}")
        # The 7Z and TAR.GZ extraction runs are shown, not held to the target: their survey is
        # libarchive's reading of every header, about half a listing, where the walk costs
        # next to nothing.
        for name, kind, _, _ in self.rows:
            if kind in LIBRARY_KINDS:
                continue
            alone, started = self.extraction[name]
            self.verdict(started, EXTRACT_MAX_RATIO,
                         f"extraction run on {name}D.{extension(kind)}: {shown(started)} × the "
                         f"archiver started by timeout; target ≤ {EXTRACT_MAX_RATIO} "
                         f"({shown(alone)} × the archiver alone)")
        kinds = {name: kind for name, kind, _, _ in self.rows}
        # libarchive keeps a 7Z's whole member list: its rows are shown in the table, not held to
        # the walk's bounds.
        surveys = {name: kib for (name, run), kib in self.memory.items()
                   if run == "survey" and kinds.get(name) not in LIBRARY_KINDS}
        if surveys:
            at = max(surveys, key=surveys.get)
            self.verdict(surveys[at], RSS_MAX_KIB,
                         f"peak memory of the survey-only run: at most {surveys[at]} KiB ({at}); "
                         f"target < {RSS_MAX_KIB} KiB", strict_below=True)
        if smallest in surveys and largest in surveys:
            growth = surveys[largest] - surveys[smallest]
            self.verdict(growth, RSS_GROWTH_MAX_KIB,
                         f"memory growth from {grouped(zips[0])} to {grouped(zips[-1])} members: "
                         f"{growth} KiB; target ≤ {RSS_GROWTH_MAX_KIB} KiB")
        if self.settings.get("SKIP_CALLGRIND") != "1":
            low, high = self.marginal(zips[0]), self.marginal(zips[-1])
            drift = abs(high - low) / low if low and high is not None else None
            self.verdict(drift, INSTR_MAX_DRIFT,
                         f"instructions per member: {shown(low, 1)} at {grouped(zips[0])}, "
                         f"{shown(high, 1)} at {grouped(zips[-1])} members (drift "
                         f"{shown(drift)}); target within {INSTR_MAX_DRIFT}")
            for n in [int(n) for n in self.settings.get("RAR_SIZES", "").split()]:
                for letter, generation in (("R", "RAR 1.5 to 4"), ("V", "RAR 5")):
                    per = self.rar_marginal(letter, n)
                    off = abs(per - high) / high if per is not None and high else None
                    self.verdict(off, INSTR_MAX_DRIFT,
                                 f"instructions per member of {letter}{n}.RAR ({generation}): "
                                 f"{shown(per, 1)}, {shown(off)} off the ZIP walk's "
                                 f"{shown(high, 1)}; target within {INSTR_MAX_DRIFT}")
        self.say()

    def build(self):
        self.machine()
        if self.peers_only:
            self.say("Peers only (PEERS_ONLY=1): updesc was neither built nor timed.")
            self.say()
        self.survey_table()
        self.extraction_table()
        self.memory_table()
        if not self.peers_only:
            if self.settings.get("SKIP_CALLGRIND") != "1":
                self.instruction_table()
            self.targets()
        return "\n".join(self.lines) + "\n"


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    report = Report(pathlib.Path(argv[1]))
    sys.stdout.write(report.build())
    if "--strict" in argv[2:] and not all(report.verdicts):
        sys.exit(1)


if __name__ == "__main__":
    main(sys.argv)
