#!/usr/bin/python3
"""The glitch finder against captures made here: a steady tone as the card plays it (8-bit
samples at 11111 Hz, a rate that glides by a few hundredths of a per cent, heard at 48000 Hz in
16 bits, with silence around it), clean and with one planted fault each. Every fault is found
where it was planted and as what it is, and nothing else is found.

Exits 77 (skipped) without numpy, but fails then under CI (CI=true)."""
import os
import sys
import tempfile
import unittest

try:
    import numpy as np
except ImportError:
    print("tone_glitches_test: python3-numpy is not installed")
    sys.exit(1 if os.environ.get("CI") == "true" else 77)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tone_glitches  # noqa: E402

CARD_RATE = 1_000_000 / 90  # time constant 166
RATE = 48000
FREQ = 440.0
SILENCE = 0.3  # seconds before and after the tone
SECONDS = 6.0


def card_samples(seconds):
    n = int(seconds * CARD_RATE) + 2
    return (np.round(128 + 100 * np.sin(2 * np.pi * FREQ * np.arange(n) / 11111)) - 128) / 128


def capture(warp=None, edit=None, seconds=SECONDS):
    """What the sink's monitor hears. `warp(t, position)` changes which card sample each output
    sample comes from (t: seconds into the tone; position: fractional card sample); `edit(y)` acts
    on the tone at 48000 Hz (index 0 at the start of the tone) and returns it."""
    t = np.arange(int(seconds * RATE)) / RATE
    # A rate that glides by 0.05 % and back three times in ten seconds.
    position = CARD_RATE * (t + 0.0005 / (2 * np.pi * 0.3) * (1 - np.cos(2 * np.pi * 0.3 * t)))
    if warp is not None:
        position = warp(t, position)
    card = card_samples(seconds + 1)
    y = np.interp(position, np.arange(len(card)), card)
    if edit is not None:
        y = edit(y)
    quiet = np.zeros(int(SILENCE * RATE))
    x = np.concatenate([quiet, y, quiet])
    return np.round(np.clip(x, -1, 32767 / 32768) * 32768) / 32768


def at(seconds):
    return int(round(seconds * RATE))


def insert_zeros(start, duration):
    return lambda y: np.concatenate([y[:at(start)], np.zeros(at(duration)), y[at(start):]])


def zero(start, duration):
    def edit(y):
        y = y.copy()
        y[at(start):at(start) + at(duration)] = 0
        return y
    return edit


def add(start, amount):
    def edit(y):
        y = y.copy()
        y[at(start)] += amount
        return y
    return edit


def scale(start, duration, gain):
    def edit(y):
        y = y.copy()
        y[at(start):at(start) + at(duration)] *= gain
        return y
    return edit


def skip_card_samples(start, count):
    """The card's stream loses `count` samples (negative: plays them again) at `start`."""
    return lambda t, p: p + np.where(t >= start, count, 0)


def repeat_output(start, count):
    """The device plays `count` of its own samples twice at `start`."""
    def edit(y):
        s = at(start)
        return np.concatenate([y[:s + count], y[s:s + count], y[s + count:]])
    return edit


# name, what is planted, where (seconds into the tone), the kind that must be among those found
FAULTS = [
    ("a 5 ms gap, the tone delayed by it", dict(edit=insert_zeros(2.0037, 0.005)), 2.0037, "gap"),
    ("a 0.8 ms gap in place of the tone", dict(edit=zero(1.5012, 0.0008)), 1.5012, "gap"),
    ("a click of a fifth of the amplitude", dict(edit=add(2.5031, 0.15)), 2.5031, "click"),
    ("a click of an eighth of the amplitude", dict(edit=add(1.2345, 0.1)), 1.2345, "click"),
    ("a lost card sample at a window's edge", dict(warp=skip_card_samples(3.0, 1)), 3.0, "phase"),
    ("a card sample played twice mid-window", dict(warp=skip_card_samples(3.4052, -1)), 3.4052, "phase"),
    ("a jump of a quarter period", dict(warp=skip_card_samples(3.805, CARD_RATE / FREQ / 4)), 3.805, "phase"),
    ("a 20 ms stretch played twice", dict(warp=lambda t, p: p - np.where(t >= 4.2, 0.02 * CARD_RATE, 0)),
     4.2, "phase"),
    ("one output sample played twice", dict(edit=repeat_output(4.5, 1)), 4.5, "phase"),
    ("10 ms at 2 dB below", dict(edit=scale(5.0, 0.01, 0.8)), 5.0, "level"),
]


def found(report):
    return [(g.seconds - SILENCE, g.kinds) for g in report.glitches]


class GlitchFinderTest(unittest.TestCase):
    def test_a_clean_tone_has_no_glitch(self):
        report = tone_glitches.find_glitches(capture(), RATE, FREQ)
        self.assertTrue(report.heard)
        self.assertEqual(found(report), [])
        self.assertAlmostEqual(report.tone_seconds, SECONDS, delta=0.03)
        self.assertAlmostEqual(report.frequency, FREQ * (1 + 0.0005 * 0.9), delta=0.3)
        self.assertAlmostEqual(report.level, 100 / 128 / np.sqrt(2), delta=0.01)

    def test_each_planted_fault_is_found_where_it_is_and_as_what_it_is(self):
        for name, plant, where, kind in FAULTS:
            with self.subTest(name):
                report = tone_glitches.find_glitches(capture(**plant), RATE, FREQ)
                glitches = found(report)
                self.assertTrue(glitches, f"{name}: nothing found")
                # The window that holds the fault, and for a fault at its edge or one that lasts
                # into the next, the one beside it; nothing anywhere else.
                for seconds, _ in glitches:
                    self.assertLess(abs(seconds + 0.005 - where), 0.012, f"{name}: {glitches}")
                self.assertLessEqual(len(glitches), 2, f"{name}: {glitches}")
                self.assertTrue(any(kind in kinds for _, kinds in glitches), f"{name}: {glitches}")

    def test_silence_and_noise_are_no_tone(self):
        self.assertFalse(tone_glitches.find_glitches(np.zeros(RATE * 3), RATE, FREQ).heard)
        self.assertFalse(tone_glitches.find_glitches(np.zeros(100), RATE, FREQ).heard)
        noise = np.random.default_rng(1).normal(0, 0.3, RATE * 3)
        report = tone_glitches.find_glitches(noise, RATE, FREQ)
        self.assertTrue(not report.heard or report.glitches)

    def test_the_command_reads_a_capture_and_exits_by_what_it_found(self):
        with tempfile.TemporaryDirectory() as folder:
            clean = os.path.join(folder, "clean.raw")
            faulty = os.path.join(folder, "faulty.raw")
            silent = os.path.join(folder, "silent.raw")
            for path, x in ((clean, capture()), (faulty, capture(edit=add(2.5031, 0.15))),
                            (silent, np.zeros(RATE))):
                (np.round(x * 32768)).astype("<i2").tofile(path)
            self.assertEqual(tone_glitches.main(["tone_glitches", clean, "48000", "440"]), 0)
            self.assertEqual(tone_glitches.main(["tone_glitches", faulty, "48000", "440"]), 1)
            self.assertEqual(tone_glitches.main(["tone_glitches", silent, "48000", "440"]), 1)
            self.assertEqual(tone_glitches.main(["tone_glitches", clean]), 2)
            self.assertEqual(tone_glitches.main(["tone_glitches", clean + ".none", "48000", "440"]), 2)


if __name__ == "__main__":
    unittest.main(verbosity=2)
