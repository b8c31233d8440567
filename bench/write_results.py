#!/usr/bin/env python3
"""Writes bench/RESULTS.md (on stdout) from one run of scripts/bench.sh.

usage: write_results.py FOLDER   (FOLDER holds exchange.txt, startup.txt, log.json, trend.json,
                                  cyclic.txt, search.txt, points.txt, monitor.txt)
"""
import datetime
import json
import os
import platform
import sys


def read_figures(path):
    figures = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            key, _, value = line.strip().partition(" ")
            if not key:
                continue
            try:
                figures[key] = float(value)
            except ValueError:
                figures[key] = value
    return figures


def cpu_model():
    with open("/proc/cpuinfo", encoding="utf-8") as f:
        for line in f:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return platform.processor() or "unknown"


def log_figures(path):
    """Each benchmark by its run name: the median of its repetitions, or its one run."""
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    figures = {}
    for b in data["benchmarks"]:
        name = b.get("run_name", b["name"])
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                figures[name] = b
        else:
            figures.setdefault(name, b)
    return figures


def ms(us):
    return f"{us / 1000:.3f} ms"


def us(value):
    return f"{value:.1f} µs"


def met(value, goal):
    return "met" if value <= goal else "**missed**"


def main():
    folder = sys.argv[1]
    ex = read_figures(os.path.join(folder, "exchange.txt"))
    st = read_figures(os.path.join(folder, "startup.txt"))
    log = log_figures(os.path.join(folder, "log.json"))
    cy = read_figures(os.path.join(folder, "cyclic.txt"))
    now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")

    def side(prefix, who, what):
        return ex[f"{prefix}.{who}.{what}"]

    def ratio(prefix, what):
        return side(prefix, "varlona", what) / side(prefix, "libmodbus", what)

    out = []
    w = out.append
    w("# Benchmark results")
    w("")
    w(f"One run of `scripts/bench.sh` (Release build in `build-release/`) on {now}: "
      f"{os.cpu_count()} cores, {cpu_model()}, Linux {platform.release()}, "
      f"libmodbus {ex.get('libmodbus.version', '?')}. "
      "The machine is shared, so single figures move by some per cent from run to run; "
      "Varlona and libmodbus take turns block by block, the order swapping every block, "
      "so that noise hits both alike. The transactions and the start-up are timed by plain "
      "programs (`exchange_bench`, `startup_bench`), since they need the spread of single "
      "transactions, the turns of the two masters and whole processes; the log and the "
      "result list by Google Benchmark.")
    w("")

    # Goals
    w("## Goals")
    w("")
    w("| figure | goal | reached | |")
    w("|---|---|---|---|")
    r125 = ratio("unpaced.fc03x125", "median_us")
    r1 = ratio("unpaced.fc03x1", "median_us")
    w(f"| FC03 × 125 unpaced, median Varlona / libmodbus | ≤ 1.0 | {r125:.2f} | {met(r125, 1.0)} |")
    w(f"| FC03 × 1 unpaced, median Varlona / libmodbus | ≤ 1.0 | {r1:.2f} | {met(r1, 1.0)} |")
    for baud, goal in ((115200, 1.005), (9600, 1.001)):
        p = f"paced.{baud}"
        wire = ex[f"{p}.wire_us"]
        silence = ex[f"{p}.silence_us"]
        v = side(p, "varlona", "median_us")
        lm = side(p, "libmodbus", "median_us")
        w(f"| paced {baud:,} 8N1, median / wire time | ≤ {goal} | {v / wire:.4f} "
          f"(libmodbus {lm / wire:.4f}; over wire time plus the slave's "
          f"{silence / 1000:.2f} ms silence: {v / (wire + silence):.4f}, "
          f"libmodbus {lm / (wire + silence):.4f}) | {met(v / wire, goal)} |")
    for op, name in (("fc03x125", "FC03 × 125"), ("fc16x123", "FC16 × 123")):
        p = f"modbus-tcp.{op}"
        for what, label in (("median_us", "median"), ("p99_us", "p99"), ("cpu_us", "CPU")):
            r = ratio(p, what)
            w(f"| {name} over modbus-tcp://, {label} Varlona / libmodbus | ≤ 1.0 | {r:.2f} "
              f"| {met(r, 1.0)} |")
    rcpu = ratio("unpaced.fc03x125", "cpu_us")
    w(f"| FC03 × 125 unpaced, CPU Varlona / libmodbus | ≤ 1.0 | {rcpu:.2f} | {met(rcpu, 1.0)} |")
    for key, name, goal in CYCLIC_CASES:
        r = cy[f"{key}_varlona_cpu_us"] / cy[f"{key}_mbpoll_cpu_us"]
        w(f"| cyclic read of {name} at 50 ms, CPU per cycle Varlona / mbpoll -l | ≤ {goal} "
          f"| {r:.2f} | {met(r, goal)} |")
        over = cy[f"{key}_varlona_period_us"] - cy["interval_us"] - cy[f"{key}_transaction_us"]
        w(f"| cyclic read of {name} at 50 ms, period over interval plus transaction | ≤ 0.5 ms "
          f"| {ms(over)} | {met(over, 500)} |")
    rc = ratio("paced.115200", "cpu_us")
    w(f"| CPU per transaction, paced 115,200, Varlona / libmodbus | ≤ 0.5 | {rc:.3f} | "
      f"{met(rc, 0.5)} |")
    a3 = log["BM_LogLine/1000"]["real_time"]
    a6 = log["BM_LogLine/1000000"]["real_time"]
    w(f"| log append at 10^6 lines / at 10^3 | ≤ 1.5 | {a6 / a3:.2f} | {met(a6 / a3, 1.5)} |")
    sel = log["BM_LogLineWithSelection/1000000/10000"]["real_time"]
    w(f"| log append at 10^6 lines with 10,000 selected / plain at 10^3 | ≤ 1.5 | {sel / a3:.2f} "
      f"| {met(sel / a3, 1.5)} |")
    day = next(b for name, b in log.items() if name.startswith("BM_DayOfCyclicReads/2"))
    day_mib = day["resident_mib"]
    w(f"| resident memory after 24 h of cyclic reads at 50 ms, every read logged | < 1 GB "
      f"| {day_mib:.0f} MiB | {met(day_mib * 1024 * 1024, 1e9)} |")
    for key, name in FULL_BLOCKS:
        block = next(b for n, b in log.items() if n.startswith(f"BM_DayOfFullBlocks/{key}"))
        w(f"| resident memory after 24 h of cyclic reads of {name} at 50 ms, every value "
          f"changing, every read logged and plotted | < 1 GB | {block['day_mib']:.0f} MiB "
          f"| {met(block['day_mib'] * 1024 * 1024, 1e9)} |")
    s = st["startup.median_ms"]
    w(f"| start-up to first event wait | ≤ 150 ms | {s:.1f} ms | {met(s, 150)} |")
    m = st["idle_rss.median_mb"]
    w(f"| idle resident memory | ≤ 40 MB | {m:.1f} MiB | {met(m, 40)} |")
    sr = read_figures(os.path.join(folder, "search.txt"))
    q = sr["ours_found247_us"] / 1e6
    w(f"| bus search, slave at the last setting but one with id 247, found after | ≤ 30 s | {q:.1f} s "
      f"| {met(q, 30)} |")
    f = sr["ours_sweep_us"] / 60e6
    w(f"| bus search, one full sweep of 247 ids × 24 settings | ≤ 12 min | {f:.1f} min "
      f"| {met(f, 12)} |")
    pt = read_figures(os.path.join(folder, "points.txt"))
    points_goals(w, pt)
    mo = read_figures(os.path.join(folder, "monitor.txt"))
    monitor_goals(w, mo)
    framing_goals(w, ex)
    w("")
    w("The wire-time goals are bounded by the simulator, not by the master: "
      "`varlona-slave --baud N` starts its answer 3.5 characters after the request "
      "(1,750 µs above 19,200 baud), as Modbus RTU asks of a slave, and that silence is "
      "part of every transaction but not of the wire time of request plus answer. "
      "The figures over wire time plus that silence show what is left to the master; "
      "the little that remains there is the same for Varlona and libmodbus, so it lies "
      "in the simulator (which sleeps to the due time of each byte) and the "
      "pseudo-terminal (which hands each write on through a kernel worker), not in "
      "either master.")
    w("")

    # 1. Unpaced
    w("## 1. Unpaced pseudo-terminal slave")
    w("")
    w("A slave process forked from the benchmark answers from a register map at once. "
      "Times per transaction over "
      f"{int(ex['unpaced.fc03x125.varlona.n']):,} transactions per master and operation, "
      "in 10 blocks each.")
    w("")
    w("| operation | Varlona median | Varlona p99 | libmodbus median | libmodbus p99 "
      "| median ratio | p99 ratio |")
    w("|---|---|---|---|---|---|---|")
    for op, name in (("fc03x125", "FC03 × 125"), ("fc03x1", "FC03 × 1"),
                     ("fc16x123", "FC16 × 123")):
        p = f"unpaced.{op}"
        w(f"| {name} | {us(side(p, 'varlona', 'median_us'))} | {us(side(p, 'varlona', 'p99_us'))} "
          f"| {us(side(p, 'libmodbus', 'median_us'))} | {us(side(p, 'libmodbus', 'p99_us'))} "
          f"| {ratio(p, 'median_us'):.2f} | {ratio(p, 'p99_us'):.2f} |")
    w("")

    # 2. Paced
    w("## 2. Paced simulator, FC03 × 125")
    w("")
    w("`varlona-slave --baud N`, 8N1. Wire time: request (8 bytes) plus answer "
      "(255 bytes).")
    w("")
    w("| line | n per master | wire time | slave's silence | Varlona median | / wire "
      "| libmodbus median | / wire |")
    w("|---|---|---|---|---|---|---|---|")
    for baud in (9600, 115200):
        p = f"paced.{baud}"
        wire = ex[f"{p}.wire_us"]
        v = side(p, "varlona", "median_us")
        lm = side(p, "libmodbus", "median_us")
        w(f"| {baud:,} | {int(side(p, 'varlona', 'n'))} | {ms(wire)} "
          f"| {ms(ex[p + '.silence_us'])} | {ms(v)} | {v / wire:.4f} | {ms(lm)} "
          f"| {lm / wire:.4f} |")
    w("")

    # 3. CPU
    w("## 3. CPU time per transaction (user + system)")
    w("")
    w("`getrusage(RUSAGE_SELF)` around each block; the slaves are other processes.")
    w("")
    w("| case | Varlona | libmodbus | ratio |")
    w("|---|---|---|---|")
    cases = [("unpaced.fc03x125", "unpaced FC03 × 125"), ("unpaced.fc03x1", "unpaced FC03 × 1"),
             ("unpaced.fc16x123", "unpaced FC16 × 123"), ("paced.9600", "paced 9,600, FC03 × 125"),
             ("paced.115200", "paced 115,200, FC03 × 125")]
    for p, name in cases:
        w(f"| {name} | {us(side(p, 'varlona', 'cpu_us'))} | {us(side(p, 'libmodbus', 'cpu_us'))} "
          f"| {ratio(p, 'cpu_us'):.3f} |")
    w("")

    # 4. Log
    w("## 4. Log line and result list")
    w("")
    w("Google Benchmark (`log_append_bench`), offscreen, time per operation with the log "
      "already holding the given number of lines; the median of 5 repetitions.")
    w("")
    w("| operation | 1,000 lines | 100,000 lines | 1,000,000 lines | 10^6 / 10^3 |")
    w("|---|---|---|---|---|")
    a5 = log["BM_LogLine/100000"]["real_time"]
    w(f"| append one log line | {us(a3)} | {us(a5)} | {us(a6)} | {a6 / a3:.2f} |")
    f3 = log["BM_RefillResultList/1000"]["real_time"]
    f6 = log["BM_RefillResultList/1000000"]["real_time"]
    w(f"| refill the result list with 125 registers | {us(f3)} | | {us(f6)} | {f6 / f3:.2f} |")
    w("")
    s3 = log["BM_AppendWithSelection/1000/500"]["real_time"]
    s6 = log["BM_AppendWithSelection/1000000/10000"]["real_time"]
    p3 = log["BM_PaintLog/1000/500"]
    p6 = log["BM_PaintLog/1000000/10000"]
    w(f"With a selection: a log line while 10,000 lines are selected as one range, made again "
      f"untimed before each line since a new line is selected alone, {us(sel)} at 1,000,000 "
      f"lines ({sel / a3:.2f} of the plain line at 1,000). Appending without touching the "
      f"selection, painted as the event loop would: {us(s3)} at 1,000 lines with 500 of them "
      f"selected, {us(s6)} at 1,000,000 with 10,000 selected ({s6 / s3:.2f}). One paint of the "
      f"visible lines with every other one selected, each selected line a run of its own: "
      f"{us(p3['real_time'])} (CPU {us(p3['cpu_time'])}) at 1,000 lines with 500 selected, "
      f"{us(p6['real_time'])} (CPU {us(p6['cpu_time'])}) at 1,000,000 with 10,000 selected "
      f"({p6['real_time'] / p3['real_time']:.2f}, CPU {p6['cpu_time'] / p3['cpu_time']:.2f}).")
    w("")
    per_line = next(b for name, b in log.items()
                    if name.startswith("BM_MemoryPerLogLine"))["bytes_per_line"]
    w(f"Memory per log line: {per_line:.0f} bytes (growth of the resident size over a "
      "fill of 1,000,000 lines of 66 characters, divided by the lines).")
    w("")
    w(f"A day of cyclic reads: {int(day['reads']):,} reads of two holding registers, "
      "24 hours at the least interval of 50 ms, against `varlona-slave --count-up 0`, whose "
      "register 0 changes on every read, so that every read is logged in full "
      f"({int(day['failures'])} failures, {int(day['unchanged'])} unchanged answers): "
      f"{int(day['lines']):,} log lines, {day['bytes_per_line']:.0f} bytes per line, "
      f"{day_mib:.0f} MiB resident at the end (the whole process). The reads follow each "
      "other without the wait, through the handler that the timer calls, and the event loop "
      "takes its turn (the paint) every 64 reads.")
    w("")
    w("A day of full blocks, every value changing at every read, at 50 ms from a slave on a "
      "pseudo-terminal that answers each request with new values of noise (which the log's "
      "packing of its blocks cannot shrink: the worst case), every read logged in full "
      "and plotted with the plot's most curves (8); the log keeps each answer as its bytes "
      "and makes its lines when they are shown. The benchmark runs a part of the day "
      "(the registers an eighth, 216,000 reads or 3 hours; the coils, each of whose reads "
      "refills 2,000 rows of the result list, a 32nd) and takes the rest of the day at the "
      "growth per read over the run's second half: everything a read keeps grows with the "
      "reads alone, in chunks that never move.")
    w("")
    w("| read | reads run | log lines | resident at the end | per read, first half | "
      "per read, second half | the day |")
    w("|---|---|---|---|---|---|---|")
    for key, name in FULL_BLOCKS:
        block = next(b for n, b in log.items() if n.startswith(f"BM_DayOfFullBlocks/{key}"))
        w(f"| {name} | {int(block['reads']):,} | {int(block['lines']):,} "
          f"| {block['resident_mib']:.0f} MiB | {block['first_half_bytes_per_read']:.0f} B "
          f"| {block['bytes_per_read']:.0f} B | {block['day_mib']:.0f} MiB |")
    w("")

    # 5. Start-up
    w("## 5. Start-up and idle memory of the real binary")
    w("")
    w(f"Median of {int(st['startup.runs'])} starts after one that only warms the page cache: "
      f"start-up to the first event wait {s:.1f} ms (from {st['startup.min_ms']:.1f} "
      f"to {st['startup.max_ms']:.1f} ms), resident memory once idle {m:.1f} MiB.")
    w("")
    w("Method (`startup_bench`): the binary runs offscreen (`QT_QPA_PLATFORM=offscreen`) with "
      "a runtime folder of its own. The clock starts at the fork. Every 100 µs the "
      "benchmark reads the main thread's state and wait channel from `/proc/PID/task/PID/`; "
      "the first event wait is the moment from which the thread sleeps in poll (state S, "
      "wait channel of the poll family) and its CPU time stands still for 100 ms on end. "
      "The event loop is only entered once the main window is built, so the window is "
      "complete by then. The resident size (`VmRSS`) is read 0.5 s later.")
    w("")
    latency_timer_section(w)
    trend_section(w, log_figures(os.path.join(folder, "trend.json")),
                  next(b for name, b in log.items() if name.startswith("BM_DayOfCyclicReads/8")))
    network_section(w, ex)
    search_section(w, sr)
    cyclic_section(w, cy)
    points_section(w, pt)
    monitor_section(w, mo)
    framing_section(w, ex)
    print("\n".join(out))


CYCLIC_CASES = (("fc03x2", "2 registers", 2.0),
                ("fc03x125float", "125 registers as floats", 2.0),
                ("fc03x125floatchanging", "125 changing registers as floats", 1.5))
FULL_BLOCKS = (("3", "125 registers as floats"), ("1", "2,000 coils"))


MONITOR_SETTINGS = (("s9600E1", "9600 8E1"), ("s19200N2", "19200 8N2"),
                    ("s115200E1", "115200 8E1"), ("s1200O1", "1200 8O1"))
MONITOR_WORST = (("adapter2400O1", "2400 8O1, polled every 100 ms"),
                 ("adapter1200O1", "1200 8O1, polled as fast as it goes"))


def framing_goals(w, ex):
    """The goal rows of Modbus ASCII and UDP (exchange_bench)."""
    wire = ex["ascii.9600.wire_us"]
    silence = ex["ascii.9600.silence_us"]
    v = ex["ascii.9600.varlona.median_us"]
    w(f"| ASCII FC03 × 125 at 9,600 7E1, median / wire time | ≤ 1.01 | {v / wire:.4f} "
      f"(over wire time plus the slave's {silence / 1000:.2f} ms silence: "
      f"{v / (wire + silence):.4f}) | {met(v / wire, 1.01)} |")
    for line in ("udp", "modbus-udp"):
        r = ex[f"{line}.fc03x125.varlona.median_us"] / ex[f"{line}.fc03x125.socket.median_us"]
        w(f"| FC03 × 125 over {line}://, median Varlona / plain socket | ≤ 1.1 | {r:.2f} "
          f"| {met(r, 1.1)} |")


def framing_section(w, ex):
    """Modbus ASCII against its wire time."""
    w("## 13. Modbus ASCII")
    w("")
    wire = ex["ascii.9600.wire_us"]
    silence = ex["ascii.9600.silence_us"]
    w("Varlona with \"Modbus ASCII\" at 9,600 7E1 against `varlona-slave --ascii "
      "--baud 9600 --parity even --data-bits 7`, FC03 × 125 "
      f"({int(ex['ascii.9600.varlona.n'])} transactions in 3 blocks). Wire time: the request's "
      f"17 characters and the answer's 511, 10 bits each, {ms(wire)}; the slave waits "
      f"{ms(silence)} (3.5 characters) before it answers.")
    w("")
    w("| line | wire time | Varlona median | p99 | / wire | / wire plus silence | CPU |")
    w("|---|---|---|---|---|---|---|")
    v = ex["ascii.9600.varlona.median_us"]
    w(f"| 9,600 7E1 | {ms(wire)} | {ms(v)} | {ms(ex['ascii.9600.varlona.p99_us'])} "
      f"| {v / wire:.4f} | {v / (wire + silence):.4f} "
      f"| {us(ex['ascii.9600.varlona.cpu_us'])} |")
    w("")


def monitor_goals(w, mo):
    """The goal rows of listening to a bus (monitor_bench)."""
    cpu = mo["paced_cpu_percent"]
    w(f"| listening at 115,200 back to back, CPU of one core | < 5 % | {cpu:.2f} % "
      f"| {met(cpu, 5)} |")
    day = mo["day_resident_mib"] * 1048576 / 1e9
    w(f"| listening, a day of that traffic with the list and the log, resident memory | < 1 GB "
      f"| {day:.2f} GB | {met(day, 1)} |")
    saving = mo["day_save_streamed_peak_mib"] * 1048576 / 1e9
    w(f"| listening, that day saved as pcap, resident memory at the save's peak | < 1 GB "
      f"| {saving:.2f} GB | {met(saving, 1)} |")
    slowest = max(mo[f"{key}_found_s"] for key, _ in MONITOR_SETTINGS)
    w(f"| \"Einstellungen erkennen\" at 10 frames a second, slowest of 4 settings | ≤ 10 s "
      f"| {slowest:.2f} s | {met(slowest, 10)} |")
    worst = max(mo[f"{key}_found_s"] for key, _ in MONITOR_WORST)
    w(f"| \"Einstellungen erkennen\" as a real adapter (nothing heard at the wrong settings), "
      f"a master polling every 100 ms, the last settings | ≤ 10 s | {worst:.2f} s "
      f"| {met(worst, 10)} |")


def monitor_section(w, mo):
    """The tab "Mithören" through the event loop (monitor_bench)."""
    w("## 12. Listening to a bus")
    w("")
    w("`monitor_bench`: the tab \"Mithören\" through the event loop, offscreen, on a "
      "pseudo-terminal whose far end plays a bus at 115,200 8N1 that a master polls back "
      "to back, FC03 of 10 registers, each frame paced at its wire time with the silence "
      f"of 1.75 ms after it ({mo['wire_per_transaction_us'] / 1000:.3f} ms a transaction). "
      "The CPU is the main thread's (user + system) while it listens; the memory is the "
      "resident size that the same transactions add, fed as fast as the line takes them, "
      "with their rows and their log lines, per transaction and for the transactions of "
      "24 hours. \"Einstellungen erkennen\" runs against `varlona-slave --line-check "
      "--bus`, mbpoll polling it every 200 ms (a request and its answer: 10 frames a "
      "second). As a real adapter: `--bus-drop-mismatch --bus-latency 16` besides, so that "
      "nothing is heard at the wrong settings and the bytes come in pieces 16 ms apart, "
      "mbpoll polling every 100 ms.")
    w("")
    w("| figure | value |")
    w("|---|---|")
    w(f"| transactions heard, paced | {int(mo['paced_transactions'])} |")
    w(f"| CPU per transaction | {us(mo['paced_cpu_per_transaction_us'])} |")
    w(f"| CPU, share of one core | {mo['paced_cpu_percent']:.2f} % |")
    w(f"| memory per transaction (list and log) | {mo['day_bytes_per_transaction']:.1f} bytes |")
    w(f"| transactions in 24 hours | {int(mo['day_transactions']):,} |")
    w(f"| resident memory after 24 hours (estimated from {int(mo['day_sample_transactions']):,}) "
      f"| {mo['day_resident_mib']:.0f} MiB |")
    w(f"| capture file of 24 hours | {mo['day_capture_file_mib']:.0f} MiB |")
    w(f"| saved as pcap a piece at a time, the peak it adds at {int(mo['save_small_rows']):,} "
      f"and at {int(mo['save_rows']):,} rows | {mo['save_small_streamed_peak_kib']:.0f} KiB, "
      f"{mo['save_streamed_peak_kib']:.0f} KiB |")
    w(f"| resident memory at the peak of saving 24 hours | {mo['day_save_streamed_peak_mib']:.0f} "
      f"MiB |")
    w(f"| the file made whole first (as before): the peak it adds per transaction, and at the "
      f"peak of saving 24 hours | {mo['save_whole_peak_per_transaction']:.1f} bytes, "
      f"{mo['day_save_whole_peak_mib']:.0f} MiB |")
    for key, name in MONITOR_SETTINGS:
        w(f"| settings found at {name} | {mo[f'{key}_found_s']:.2f} s: {mo[f'{key}_said']} |")
    for key, name in MONITOR_WORST:
        w(f"| as a real adapter, found at {name} | {mo[f'{key}_found_s']:.2f} s: "
          f"{mo[f'{key}_said']} |")
    w("")


def points_goals(w, pt):
    """The goal rows of the data points (points_bench)."""
    requests = int(pt["sixteen_requests"])
    w(f"| data points, 64 over slaves 1–16 at 19,200 8E1, requests per round | 16 (64 one per "
      f"point) | {requests} | {met(requests, 16)} |")
    wire = pt["sixteen_varlona_round_us"] / pt["sixteen_wire_us"]
    w(f"| data points, one round / wire limit of its requests | ≤ 1.05 | {wire:.3f} "
      f"| {met(wire, 1.05)} |")
    lm = pt["sixteen_varlona_round_us"] / pt["sixteen_libmodbus_round_us"]
    least = pt["sixteen_varlona_least_us"] / pt["sixteen_libmodbus_least_us"]
    w(f"| data points, one round Varlona / a libmodbus loop of the same 16 reads | ≤ 1.0 "
      f"| {lm:.3f} (fastest rounds {least:.3f}) | {met(lm, 1.0)} |")
    w(f"| opening a list of 10,000 rows | < 1 s | {pt['rows10000_open_us'] / 1000:.1f} ms "
      f"| {met(pt['rows10000_open_us'], 1e6)} |")


def points_section(w, pt):
    """The tab "Datenpunkte" through the window beside libmodbus (points_bench)."""
    w("## 11. Data points")
    w("")
    w("`points_bench`: the tab \"Datenpunkte\" through the event loop, offscreen. 64 data "
      "points over slave ids 1 to 16, four each at holding registers 0, 1, 2 and 10, against "
      "`varlona-slave --ids 1-16 --baud 19200 --parity even`; \"Einmal lesen\" rounds timed "
      "from the command to the end of the round, the window's painting in between taken "
      "before the next (it counts in the CPU time). In the same run a libmodbus loop reads "
      "the same 16 requests (`modbus_read_registers` of 11 registers from 0, slave by "
      f"slave); the two take {int(pt['sixteen_rounds']) // 5} turns of 5 rounds each, the "
      "order swapping every turn. The wire limit is that of the 16 requests the plan "
      "makes: each request's 8 bytes and answer's 27, and the slave's and the master's "
      "silence of 3.5 characters, 11 bits a character.")
    w("")
    w("| figure | Varlona | libmodbus loop | ratio |")
    w("|---|---|---|---|")
    w(f"| requests per round (one per point: {int(pt['sixteen_points'])}) "
      f"| {int(pt['sixteen_requests'])} | 16 | |")
    v, lm = pt["sixteen_varlona_round_us"], pt["sixteen_libmodbus_round_us"]
    w(f"| round, median | {ms(v)} | {ms(lm)} | {v / lm:.3f} |")
    vl, ll = pt["sixteen_varlona_least_us"], pt["sixteen_libmodbus_least_us"]
    w(f"| round, fastest | {ms(vl)} | {ms(ll)} | {vl / ll:.3f} |")
    wire = pt["sixteen_wire_us"]
    w(f"| round over the wire limit ({ms(wire)}) | {v / wire:.3f} | {lm / wire:.3f} | |")
    vc, lc = pt["sixteen_varlona_cpu_us"], pt["sixteen_libmodbus_cpu_us"]
    w(f"| CPU per round (user + system, the whole process) | {us(vc)} | {us(lc)} "
      f"| {vc / lc:.2f} |")
    w("")
    w("The round is below the wire limit: on a pseudo-terminal the request is written at "
      "once, and the master's own silence after the answer is not waited out by either "
      "master. What Varlona adds to a request is the turn of the event loop before it "
      "(some tens of µs), in which the window takes its events and paints.")
    w("")
    w(f"500 rows, 50 on each of slaves 1 to 10, 30 registers apart so that no gap is read "
      f"along, cyclically at 50 ms against `varlona-slave --ids 1-10 --baud 115200` for 10 s: "
      f"{int(pt['rows500_requests'])} requests a round, {int(pt['rows500_round_ms'])} ms a "
      f"round, {int(pt['rows500_events']):,} events. The longest any handler held the event "
      f"loop, and so the longest the window waited between two events: "
      f"{ms(pt['rows500_longest_stall_us'])} (99 % of them under "
      f"{ms(pt['rows500_p99_stall_us'])}); opening the 500 rows took "
      f"{ms(pt['rows500_open_us'])}.")
    w("")
    w(f"A list of 10,000 rows (a third of them floats, half scaled): read and checked "
      f"{ms(pt['rows10000_parse_us'])}, opened into the window with its list "
      f"{ms(pt['rows10000_open_us'])} (medians of 5).")
    w("")


def cyclic_section(w, cy):
    """The cyclic read through the window beside mbpoll -l (cyclic_read_bench)."""
    w("## 10. Cyclic read beside mbpoll -l")
    w("")
    w("`cyclic_read_bench`: the read tab's cyclic read through the event loop, offscreen, and "
      "`mbpoll -l 50` (libmodbus's terminal poller) in turn against "
      "`varlona-slave --baud 115200` (a fresh one for each run, so that an answer cut off at "
      "the end of one cannot reach the next), whose values do not change, every 50 ms; 2 holding "
      "registers, and 125 shown as 32-bit floats (mbpoll: 62 floats, its most); and the 125 "
      "again with every register counting up at each read (`--count-up` for each), so that "
      "every read is logged in full and its values change in the result list. Each master "
      "polls 15 s after 2 s not counted; mbpoll's figures are those of a 17 s run less those "
      "of a 2 s run, so that its start and end do not count. CPU is user plus system time of "
      "the whole process per cycle; the period is the time from one request to the next, "
      "and the transaction one read of Varlona's alone, the median of 21.")
    w("")
    w("| read | transaction | master | CPU per cycle | period | over interval plus "
      "transaction | CPU ratio |")
    w("|---|---|---|---|---|---|---|")
    interval = cy["interval_us"]
    for key, name, _ in CYCLIC_CASES:
        tx = cy[f"{key}_transaction_us"]
        v_cpu, m_cpu = cy[f"{key}_varlona_cpu_us"], cy[f"{key}_mbpoll_cpu_us"]
        v_p, m_p = cy[f"{key}_varlona_period_us"], cy[f"{key}_mbpoll_period_us"]
        w(f"| {name} | {ms(tx)} | Varlona | {us(v_cpu)} | {ms(v_p)} | {ms(v_p - interval - tx)} "
          f"| {v_cpu / m_cpu:.2f} |")
        w(f"| | | mbpoll -l | {us(m_cpu)} | {ms(m_p)} | {ms(m_p - interval - tx)} | |")
    w("")


def search_section(w, sr):
    wait = int(sr["wait_ms"])
    w("## 9. Bus search")
    w("")
    w(f"`search_bench`: the tab \"Suchlauf\" through the window (offscreen), {wait} ms wait per "
      "probe, against `varlona-slave --line-check --baud 2400 --parity odd --ids 246,247`: two "
      "slaves at the last setting but one of the 24, which answer only there and send garbled "
      "bytes at every other speed (at 1200 baud, the last, a pseudo-terminal hands the request "
      "over at once, and the simulator's answer after the request's wire time of 73 ms and "
      "its silence comes past the 100 ms wait; on a serial line the wait starts once the "
      "request has left it). Id 247 is one the quick pass tries, id 246 only the whole list "
      "reaches. Beside it, in the same run and at the same wait, the plain sweep of every "
      "combination: the port at each setting in the search's order, every id from 1 to 247 "
      "there.")
    w("")
    w("| | found id 247 after | found id 246 after | probes | whole sweep |")
    w("|---|---|---|---|---|")
    for key, name in (("ours", "Varlona's search"), ("plain", "plain sweep")):
        w(f"| {name} | {sr[key + '_found247_us'] / 1e6:.1f} s | "
          f"{sr[key + '_found246_us'] / 1e6:.1f} s | {int(sr[key + '_probes']):,} | "
          f"{sr[key + '_sweep_us'] / 60e6:.1f} min |")
    w("")


def network_section(w, ex):
    """Modbus TCP against libmodbus's master, RTU over TCP against a bare socket."""
    w("## 8. Network lines on the loopback")
    w("")
    w("`modbus-tcp://`: Varlona and libmodbus's TCP master (`modbus_new_tcp`) against the "
      "same libmodbus Modbus TCP slave, a process of its own on 127.0.0.1. `tcp://`, which "
      "libmodbus does not speak: Varlona against the limit, a plain socket that sends the "
      "same RTU request and reads as many bytes as the answer has, without a check, from "
      "the same RTU slave behind a TCP socket. 10 blocks of 250 transactions per master "
      "and operation, each block on a connection of its own, the order swapping every "
      "block; CPU is user plus system time of the benchmark's process. `udp://` and "
      "`modbus-udp://`: the unpaced simulator (`varlona-slave --udp 0`, `--modbus-udp 0`) "
      "against the limit, a connected datagram socket that sends the same request and takes "
      "the first datagram back, without a check, FC03 × 125 alone.")
    w("")
    w("| line | operation | master | median | p99 | CPU | median ratio | p99 ratio | CPU ratio |")
    w("|---|---|---|---|---|---|---|---|---|")
    both = (("fc03x125", "FC03 × 125"), ("fc16x123", "FC16 × 123"))
    for line, other, ops in (("modbus-tcp", "libmodbus", both), ("tcp", "socket", both),
                             ("udp", "socket", both[:1]), ("modbus-udp", "socket", both[:1])):
        for op, name in ops:
            p = f"{line}.{op}"
            v = {k: ex[f"{p}.varlona.{k}"] for k in ("median_us", "p99_us", "cpu_us")}
            o = {k: ex[f"{p}.{other}.{k}"] for k in ("median_us", "p99_us", "cpu_us")}
            w(f"| {line}:// | {name} | Varlona | {us(v['median_us'])} | {us(v['p99_us'])} "
              f"| {us(v['cpu_us'])} | {v['median_us'] / o['median_us']:.2f} "
              f"| {v['p99_us'] / o['p99_us']:.2f} | {v['cpu_us'] / o['cpu_us']:.2f} |")
            w(f"| | | {other} | {us(o['median_us'])} | {us(o['p99_us'])} | {us(o['cpu_us'])} "
              f"| | | |")
    w("")


def latency_timer_section(w):
    """The round trips an FTDI adapter gives, computed rather than measured."""
    w("## 6. USB adapters with a latency timer (computed)")
    w("")
    w("Not a measurement: the machine that runs the benchmarks has no USB adapter. An FTDI "
      "converter (and its compatibles) hands received bytes to the host when a USB packet "
      "(62 bytes of payload) is full or when its latency timer runs out, 16 ms unless set "
      "otherwise. The end of an answer is shorter than a packet, so it waits at worst the "
      "whole timer after its last byte has come in on the line. The round trip below is "
      "the wire time of request and answer at 8N1 plus that wait; the slave's turnaround "
      "(at least 3.5 characters: 3.646 ms at 9,600 baud, 1.75 ms above 19,200) and the "
      "USB frames (up to 1 ms each way at full speed) come on top in every row alike. "
      "Varlona asks the driver for low latency at the open (`ASYNC_LOW_LATENCY`, which "
      "`ftdi_sio` turns into a timer of 1 ms) whenever the timer reads more than 1 ms.")
    w("")
    w("| read | line | wire time | round trip, 16 ms timer | / wire | round trip, 1 ms timer "
      "| / wire |")
    w("|---|---|---|---|---|---|---|")
    for registers in (1, 125):
        characters = 8 + 5 + 2 * registers
        for baud in (9600, 115200):
            wire = characters * 10 * 1000 / baud
            cells = [f"FC03 × {registers}", f"{baud:,}", f"{wire:.3f} ms"]
            for timer in (16, 1):
                cells += [f"{wire + timer:.3f} ms", f"{(wire + timer) / wire:.2f}"]
            w("| " + " | ".join(cells) + " |")
    w("")
    w("By hand: `cat /sys/bus/usb-serial/devices/ttyUSB0/latency_timer` shows the timer in "
      "ms while the port is open in Varlona (1) and after it is closed (16 again).")
    w("")


def trend_section(w, trend, day8):
    """The trend plot and the recording (trend_bench), and a day of 8 registers through the
    window (log_append_bench)."""
    day = trend["BM_TrendDayInThePlot/iterations:1"]
    small, large = trend["BM_TrendAddReading/1000"], trend["BM_TrendAddReading/10000000"]
    record = trend["BM_RecordRead"]
    frames = [(label, trend[f"BM_TrendFrame/{arg}"]) for label, arg in
              (("1 Minute", 1), ("10 Minuten", 10), ("1 Stunde", 60), ("8 Stunden", 480),
               ("Alles", 0))]
    slowest = max(frame["real_time"] for _, frame in frames)
    add_ratio = large["cpu_time"] / small["cpu_time"]
    w("## 7. Trend plot and recording")
    w("")
    w("Google Benchmark (`trend_bench`), offscreen. A day of cyclic reads at 50 ms of 8 "
      "registers, every value changing: 1,728,000 reads, "
      f"{day['points'] / 1e6:.3f} million points, a failed read in every 1,000, handed to "
      "the plot through the toolkit as the reads hand them down.")
    w("")
    w("| figure | goal | reached | |")
    w("|---|---|---|---|")
    w(f"| adding a reading of 8 points at 10^7 points / at 10^3 (CPU) | ≤ 1.5 | {add_ratio:.2f} "
      f"| {met(add_ratio, 1.5)} |")
    w(f"| one frame of the plot at any span with the day's points | ≤ 16 ms | "
      f"{slowest:.1f} ms | {met(slowest, 16)} |")
    resident = day8["resident_mib"] * 1024 * 1024 / 1e9
    w(f"| resident memory after 24 h of cyclic reads of 8 registers at 50 ms, every read "
      f"logged and plotted | < 1 GB | {resident:.2f} GB | {met(resident, 1.0)} |")
    w("")
    w(f"The day through the window (`log_append_bench`, as in section 4 with 8 registers "
      f"counting up): {int(day8['reads']):,} reads, {int(day8['lines']):,} log lines, "
      f"{day8['resident_mib']:.0f} MiB resident at the end, the whole process with the log "
      "and the plot's points.")
    w("")
    w(f"Memory: {day['bytes_per_point']:.1f} bytes per point (growth of the resident size "
      "over the day's fill, divided by the points: a 4-byte value per point, the time once "
      "per read, the minimum and maximum per 64 values).")
    w("")
    w(f"Adding a reading of 8 points: {small['cpu_time']:.0f} ns CPU at 1,000 points, "
      f"{large['cpu_time']:.0f} ns at 10,000,000.")
    w("")
    w(f"One frame, {int(frames[0][1]['width'])} pixels wide, the right edge on the newest "
      "reading, with the day's points in the plot:")
    w("")
    w("| span | " + " | ".join(label for label, _ in frames) + " |")
    w("|---|" + "---|" * len(frames))
    w("| frame | " + " | ".join(f"{frame['real_time']:.1f} ms" for _, frame in frames) + " |")
    w("")
    w(f"The recording: {record['real_time']:.0f} µs per read of 8 registers "
      f"({record['cpu_time']:.0f} µs of it CPU), {record['bytes_per_read']:.0f} bytes per read, "
      "written and flushed to the disk (`fdatasync`) into the system's temporary folder; the "
      "wait is the disk's, and it comes before the next request.")
    w("")


main()
