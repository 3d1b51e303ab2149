#!/usr/bin/env python3
"""The bots and the measurement of scripts/flood.sh (which sets up the
namespaces and the window): flooding bots, an info prober, and the window's
memory, CPU time, info round trips and receive-buffer drops.

flood_driver.py PEER WORK WINDOW_NS SECONDS RATE BOT_NS... PROBER_NS

The bots start first; WORK/bots.ready tells flood.sh to start the window,
which writes its process id to WORK/kelvo.pid.
"""
import os, subprocess, sys, threading, time

peer, work, window_ns, seconds, rate = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4]), float(sys.argv[5])
namespaces = sys.argv[6:]
bot_namespaces, prober_ns = namespaces[:-1], namespaces[-1]
codes = [":)", ":(", ":D", ";)", ":P", "8)"]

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
prober = start(prober_ns, "prober", subprocess.PIPE)
answers = []
lock = threading.Lock()
seen_anna = threading.Event()

def read_prober():
    for line in prober.stdout:
        now = time.monotonic()
        if line.startswith("started"):
            seen_started.set()
        if line.startswith("OnNewUser") and "nick=anna" in line:
            seen_anna.set()
        if line.startswith("OnUserInfo") and "nick=anna" in line:
            with lock:
                answers.append(now)

seen_started = threading.Event()
threading.Thread(target=read_prober, daemon=True).start()
if not seen_started.wait(30):
    print("flood: the prober did not start", file=sys.stderr)
    sys.exit(1)
time.sleep(2)
open(os.path.join(work, "bots.ready"), "w").close()
if not seen_anna.wait(90):
    print("flood: the prober never saw the window join", file=sys.stderr)
    sys.exit(1)
time.sleep(3)  # every bot in the window's table
with open(os.path.join(work, "kelvo.pid")) as f:
    kelvo_pid = int(f.read().strip())

rtts = []
asked = []
fifth = seconds / 5
marks = {}
start_drops = drops()
t0 = time.monotonic()
sent = 0
next_probe = t0 + 0.5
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
    if now >= next_probe:
        with lock:
            answered = len(answers)
        # One question at a time: the next when the last was answered (or lost).
        if answered == len(asked) or now - asked[-1] > 5:
            if answered < len(asked):
                asked.pop()
            asked.append(time.monotonic())
            prober.stdin.write("info anna\n")
        next_probe = now + 0.5
    time.sleep(0.002)
end = (cpu_seconds(), rss_mb(), sent)
time.sleep(2)
end_drops = drops()
with lock:
    for a, b in zip(asked, answers):
        rtts.append((b - a) * 1000)
for p in bots + [prober]:
    try:
        p.stdin.write("quit\n")
        p.stdin.close()
    except OSError:
        pass
for p in bots + [prober]:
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
      f"end={end[1]:.1f}; cpu s first_fifth={first:.2f} last_fifth={last:.2f}; info answers {len(rtts)} "
      f"p50={rtts[len(rtts) // 2] if rtts else -1:.1f} ms max={rtts[-1] if rtts else -1:.1f} ms")
print(f"flood: rss_growth_mb={end[1] - rss_b:.1f} per_line_ratio={last / first if first > 0 else 0:.2f} "
      f"rtt_p95_ms={p95:.1f} drops={end_drops - start_drops}")
