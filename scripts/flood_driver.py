#!/usr/bin/env python3
"""The bots and the measurement of scripts/flood.sh (which sets up the
namespaces and the window): flooding bots, info probers, and the window's
memory, CPU time, info round trips and receive-buffer drops.

flood_driver.py PEER WORK WINDOW_NS SECONDS RATE PROBERS BOT_NS... PROBER_NS...

The last PROBERS namespaces are the probers'. The bots start first;
WORK/bots.ready tells flood.sh to start the window, which writes its
process id to WORK/kelvo.pid.

The window answers an address's info request at most once a second (and
four a second in all), and drops the rest unanswered. So each prober asks
once every PROBE_INTERVAL seconds, the probers a fraction of that apart,
and only after the answer to its last question came (or LOST_AFTER
seconds passed: that question counts as unanswered).
"""
import os, subprocess, sys, threading, time

peer, work, window_ns, seconds, rate = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4]), float(sys.argv[5])
probers_count = int(sys.argv[6])
namespaces = sys.argv[7:]
bot_namespaces, prober_namespaces = namespaces[:-probers_count], namespaces[-probers_count:]
codes = [":)", ":(", ":D", ";)", ":P", "8)"]
PROBE_INTERVAL = 1.25
LOST_AFTER = 5.0

def start(ns, nick, out):
    return subprocess.Popen(["ip", "netns", "exec", ns, peer, "--nick", nick, "--language", "english.lng"],
                            stdin=subprocess.PIPE, stdout=out, stderr=subprocess.DEVNULL, text=True, bufsize=1)

def rss_mb():
    with open(f"/proc/{kelvo_pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return 0.0

def cpu_seconds():
    with open(f"/proc/{kelvo_pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

def drops():
    out = subprocess.run(["ip", "netns", "exec", window_ns, "cat", "/proc/net/snmp"], capture_output=True, text=True).stdout
    rows = [l.split() for l in out.splitlines() if l.startswith("Udp:")]
    return int(rows[1][rows[0].index("RcvbufErrors")])

bots = [start(ns, f"bot{i}", subprocess.DEVNULL) for i, ns in enumerate(bot_namespaces)]


class Prober:
    """One kelvo-peer that asks the window for its info, one question at a
    time; the round trip is from the question written to its standard input
    to the answer read from its standard output."""

    def __init__(self, index, ns):
        self.process = start(ns, f"prober{index}", subprocess.PIPE)
        self.started = threading.Event()
        self.seen_anna = threading.Event()
        self.lock = threading.Lock()
        self.asked_at = None  # the question waiting for its answer
        self.rtts = []
        self.lost = 0
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for line in self.process.stdout:
            now = time.monotonic()
            if line.startswith("started"):
                self.started.set()
            if line.startswith("OnNewUser") and "nick=anna" in line:
                self.seen_anna.set()
            if line.startswith("OnUserInfo") and "nick=anna" in line:
                with self.lock:
                    if self.asked_at is not None:
                        self.rtts.append((now - self.asked_at) * 1000)
                        self.asked_at = None

    def ask_if_free(self, now):
        with self.lock:
            if self.asked_at is not None:
                if now - self.asked_at < LOST_AFTER:
                    return
                self.lost += 1
            self.asked_at = time.monotonic()
        self.process.stdin.write("info anna\n")


probers = [Prober(i, ns) for i, ns in enumerate(prober_namespaces)]
for p in probers:
    if not p.started.wait(30):
        print("flood: a prober did not start", file=sys.stderr)
        sys.exit(1)
time.sleep(2)
open(os.path.join(work, "bots.ready"), "w").close()
for p in probers:
    if not p.seen_anna.wait(90):
        print("flood: a prober never saw the window join", file=sys.stderr)
        sys.exit(1)
time.sleep(3)  # every bot in the window's table
with open(os.path.join(work, "kelvo.pid")) as f:
    kelvo_pid = int(f.read().strip())

fifth = seconds / 5
marks = {}
start_drops = drops()
t0 = time.monotonic()
sent = 0
next_probe = [t0 + 0.5 + PROBE_INTERVAL * i / len(probers) for i in range(len(probers))]
while True:
    now = time.monotonic()
    elapsed = now - t0
    if elapsed >= seconds:
        break
    for mark, at in (("a", 0.0), ("b", fifth), ("c", seconds - fifth)):
        if mark not in marks and elapsed >= at:
            marks[mark] = (cpu_seconds(), rss_mb(), sent)
    due = int(elapsed * rate)
    while sent < due:
        bot = bots[sent % len(bots)]
        bot.stdin.write(f"say Main :#bot{sent % len(bots)}^#K line {sent} says hello {codes[sent % len(codes)]} to all\n")
        sent += 1
    for i, p in enumerate(probers):
        if now >= next_probe[i]:
            p.ask_if_free(now)
            next_probe[i] = now + PROBE_INTERVAL
    time.sleep(0.002)
end = (cpu_seconds(), rss_mb(), sent)
time.sleep(2)
end_drops = drops()
rtts = []
lost = 0
for p in probers:
    with p.lock:
        rtts += p.rtts
        lost += p.lost + (p.asked_at is not None)
processes = bots + [p.process for p in probers]
for p in processes:
    try:
        p.stdin.write("quit\n")
        p.stdin.close()
    except OSError:
        pass
for p in processes:
    try:
        p.wait(5)
    except subprocess.TimeoutExpired:
        p.kill()
rtts.sort()
p95 = rtts[int(0.95 * (len(rtts) - 1))] if rtts else -1
cpu_a, rss_a, _ = marks["a"]
cpu_b, rss_b, _ = marks["b"]
cpu_c, rss_c, _ = marks["c"]
first = cpu_b - cpu_a
last = end[0] - cpu_c
print(f"flood: sent {sent} lines in {seconds:.0f} s; window rss MB start={rss_a:.1f} after_first_fifth={rss_b:.1f} "
      f"end={end[1]:.1f}; cpu s first_fifth={first:.2f} last_fifth={last:.2f}")
print(f"flood: info round trips from {len(probers)} probers: answers={len(rtts)} unanswered={lost} "
      f"p50={rtts[len(rtts) // 2] if rtts else -1:.1f} ms max={rtts[-1] if rtts else -1:.1f} ms")
print(f"flood: rss_growth_mb={end[1] - rss_b:.1f} per_line_ratio={last / first if first > 0 else 0:.2f} "
      f"rtt_p95_ms={p95:.1f} drops={end_drops - start_drops}")
