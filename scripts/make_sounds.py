#!/usr/bin/env python3
"""Draws the wave files Kelvo ships in data/sounds: one per event sound and a
few bells. Everything is synthesised here from sine partials, so the files
are the project's own and the same on every run.

    python3 scripts/make_sounds.py [FOLDER]     (default: data/sounds)

All files: 16-bit mono PCM at 22050 Hz, 0.1 to 0.6 s, soft attack and fade
out (no clicks), peaks well below full scale so a sound never startles.
"""

import array
import math
import os
import sys
import wave

RATE = 22050
PEAK = 0.32          # of full scale: audible over a quiet room, never loud
ATTACK = 0.006       # seconds; shorter clicks, longer smears the note
FADE_OUT = 0.035     # seconds at the end, down to exact silence

# Equal-tempered note frequencies used below.
NOTE = {
    "C5": 523.25, "D5": 587.33, "E5": 659.26, "G5": 783.99, "A5": 880.00,
    "B5": 987.77, "C6": 1046.50, "D6": 1174.66, "E6": 1318.51, "G6": 1567.98,
}

# (frequency ratio, level, decay per second) of each timbre's partials.
# "soft" is a mellow mallet; "bell" has the inharmonic partials of a small
# bell and rings longer.
TIMBRES = {
    "soft": [(1.0, 1.0, 9.0), (2.0, 0.18, 16.0), (4.0, 0.05, 30.0)],
    "pluck": [(1.0, 1.0, 22.0), (2.0, 0.25, 35.0), (3.0, 0.08, 50.0)],
    "bell": [(1.0, 1.0, 5.0), (2.0, 0.45, 7.0), (2.76, 0.35, 9.0), (5.40, 0.18, 14.0), (8.93, 0.08, 20.0)],
}


def render(duration, notes, loudness=1.0):
    """Mixes notes, each (start seconds, note name or Hz, timbre, level),
    into `duration` seconds of samples in -1..1, normalised to PEAK times
    `loudness`."""
    count = int(duration * RATE)
    mix = [0.0] * count
    for start, pitch, timbre, level in notes:
        freq = NOTE[pitch] if isinstance(pitch, str) else pitch
        first = int(start * RATE)
        for ratio, weight, decay in TIMBRES[timbre]:
            f = freq * ratio
            if f >= RATE / 2:
                continue
            step = 2 * math.pi * f / RATE
            for i in range(first, count):
                t = (i - first) / RATE
                attack = min(1.0, t / ATTACK)
                mix[i] += level * weight * attack * math.exp(-decay * t) * math.sin(step * (i - first))
    fade = int(FADE_OUT * RATE)
    for i in range(max(0, count - fade), count):
        mix[i] *= (count - 1 - i) / fade
    loudest = max(abs(s) for s in mix) or 1.0
    return [s * PEAK * loudness / loudest for s in mix]


# Event sounds: short and told apart by contour. Joining rises, leaving
# falls, a topic is a small arpeggio, a chat line a single soft tick,
# messages are brighter and two- or three-fold, a confirmation a quick blip.
# The sounds that come often (chat lines, confirmations) are quieter.
SOUNDS = {
    "join_network": (0.40, [(0.0, "E5", "soft", 0.9), (0.11, "B5", "soft", 1.0)]),
    "leave_network": (0.40, [(0.0, "B5", "soft", 0.9), (0.11, "E5", "soft", 1.0)]),
    "topic_change": (0.45, [(0.0, "C5", "soft", 0.8), (0.08, "E5", "soft", 0.9), (0.16, "G5", "soft", 1.0)]),
    "chat_line": (0.12, [(0.0, "A5", "pluck", 1.0)], 0.6),
    "message": (0.50, [(0.0, "G5", "bell", 1.0), (0.14, "C6", "bell", 0.8)]),
    "mass_message": (0.50, [(0.0, "D6", "soft", 0.9), (0.09, "D6", "soft", 0.9), (0.18, "A5", "soft", 1.0)]),
    "confirm": (0.18, [(0.0, "C6", "pluck", 0.8), (0.06, "G6", "pluck", 0.7)], 0.75),
    "bell1": (0.60, [(0.0, "A5", "bell", 1.0)]),
    "bell2": (0.60, [(0.0, "E5", "bell", 1.0), (0.20, "E5", "bell", 0.8)]),
    "bell3": (0.60, [(0.0, "C6", "bell", 1.0), (0.12, "G5", "bell", 0.9), (0.24, "E5", "bell", 0.8)]),
}


def write_wave(path, samples):
    data = array.array("h", (int(round(s * 32767)) for s in samples))
    if sys.byteorder == "big":
        data.byteswap()  # wave files are little-endian
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(data.tobytes())


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "data", "sounds")
    os.makedirs(folder, exist_ok=True)
    for name, (duration, notes, *loudness) in SOUNDS.items():
        write_wave(os.path.join(folder, name + ".wav"), render(duration, notes, *loudness))
    print("wrote %d sounds to %s" % (len(SOUNDS), folder))


if __name__ == "__main__":
    main()
