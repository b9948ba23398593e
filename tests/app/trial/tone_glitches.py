#!/usr/bin/python3
"""Glitches in a captured steady tone, window by window.

  tone_glitches.py CAPTURE RATE FREQ

CAPTURE is raw signed 16-bit little-endian mono at RATE Hz (a sink's monitor read with parec)
holding one steady tone at about FREQ Hz, with silence before and after it. The tone is cut into
10 ms windows from the first window that sounds to the last (those two left out: the tone starts
and stops inside them), and each window is marked glitched for what a listener hears in a steady
tone:
  gap    the sound stops for half a millisecond or more (samples at the resting level), or the
         window's level falls below half the tone's;
  level  the window's level differs from the tone's by more than a tenth;
  click  what is left after the best sinusoid of the window is taken away exceeds a twentieth of
         the tone's RMS (26 dB below it) or a tenth of its amplitude at any one sample: a step, a
         spike, a burst of noise, a piece of another sound;
  phase  the tone goes on at its level but not where it left off: its phase from one clean window
         to the next differs from how it advances around it by more than 0.05 radian (a dropped
         or repeated stretch of samples, a stream re-anchored; for a 440 Hz tone, one sample at
         11111 Hz is 0.25 radian and one at 48000 Hz 0.058).
The phase is tracked against the tone's own frequency, measured from the capture, and against
how it advances over the half second around each window, so that a player whose rate glides by
a fraction of a per cent (a pacer following its device) is not taken for one that jumps.

Prints one line: the tone's length, frequency and level, and the glitched windows with the time
(seconds into the capture) and kind of the first of them. Exits 0 when there is none, 1 when
there are glitches or no tone is heard, 2 on a usage error. Needs numpy.

As a module: find_glitches(samples, rate, freq) -> Report."""
import sys
from dataclasses import dataclass, field

import numpy as np

WINDOW_SECONDS = 0.01
GAP_SECONDS = 0.0005  # the shortest stop counted as a gap
REST_FRACTION = 0.02  # of the amplitude: how near the resting level a stopped sound stays
LEVEL_TOLERANCE = 0.1
RESIDUAL_RMS = 0.05  # of the tone's RMS: 26 dB below it
RESIDUAL_PEAK = 0.1  # of the tone's amplitude
PHASE_TOLERANCE = 0.05  # radians
PHASE_NEIGHBOURHOOD = 25  # windows on each side whose phase advance sets the local pace
KINDS = ("gap", "level", "click", "phase")


@dataclass
class Glitch:
    seconds: float  # start of the window, in the capture
    kinds: list


@dataclass
class Report:
    heard: bool = False
    tone_seconds: float = 0.0
    frequency: float = 0.0
    level: float = 0.0  # RMS of the tone, full scale 1
    glitches: list = field(default_factory=list)

    def count(self, kind=None):
        return sum(1 for g in self.glitches if kind is None or kind in g.kinds)

    def line(self, shown=16):
        if not self.heard:
            return "no tone heard"
        kinds = ", ".join(f"{k} {self.count(k)}" for k in KINDS)
        where = " ".join(f"{g.seconds:.2f}:{'+'.join(g.kinds)}" for g in self.glitches[:shown])
        more = " ..." if len(self.glitches) > shown else ""
        return (f"tone {self.tone_seconds:.2f} s at {self.frequency:.3f} Hz, level {self.level:.3f};"
                f" glitched 10 ms windows: {len(self.glitches)} ({kinds})"
                + (f" at {where}{more}" if self.glitches else ""))


def _wrap(phase):
    return (phase + np.pi) % (2 * np.pi) - np.pi


def _fit(frames, rate, freq, first):
    """Least-squares A sin(2 pi freq t + phi) + c for each row of `frames` (window `first` + row),
    t counted from the capture's start so that the phases of all windows are comparable.
    Returns amplitude, absolute phase, offset and the residual rows."""
    w = frames.shape[1]
    omega = 2 * np.pi * freq / rate
    tau = np.arange(w)
    basis = np.stack([np.sin(omega * tau), np.cos(omega * tau), np.ones(w)], axis=1)
    coef = frames @ np.linalg.pinv(basis).T
    residual = frames - coef @ basis.T
    amplitude = np.hypot(coef[:, 0], coef[:, 1])
    local = np.arctan2(coef[:, 1], coef[:, 0])  # phase at the window's first sample
    starts = (first + np.arange(len(frames))) * w
    phase = _wrap(local - omega * starts)
    return amplitude, phase, coef[:, 2], residual


def find_glitches(x, rate, freq):
    report = Report()
    w = int(round(rate * WINDOW_SECONDS))
    n = len(x) // w
    if n < 12:
        return report
    frames = x[:n * w].reshape(n, w)
    rms = np.sqrt(np.mean((frames - frames.mean(axis=1, keepdims=True)) ** 2, axis=1))
    loud = np.percentile(rms, 95)
    on = np.where(rms > max(0.005, 0.1 * loud))[0]
    if len(on) < 12:
        return report
    first, last = on[0] + 1, on[-1] - 1
    tone = frames[first:last + 1]

    # The tone's own frequency: the nominal one corrected by how the phase advances, then fitted
    # again with it.
    amplitude, phase, offset, residual = _fit(tone, rate, freq, first)
    steady = amplitude > 0.5 * np.median(amplitude)
    advance = _wrap(np.diff(phase))[steady[1:] & steady[:-1]]
    if len(advance):
        freq = freq + float(np.median(advance)) * rate / (2 * np.pi * w)
        amplitude, phase, offset, residual = _fit(tone, rate, freq, first)

    a_ref = float(np.median(amplitude))
    report.heard = True
    report.tone_seconds = len(tone) * w / rate
    report.frequency = freq
    report.level = a_ref / np.sqrt(2)
    kinds = [[] for _ in range(len(tone))]

    # Gaps: runs of samples at the resting level, wherever they fall against the windows.
    rest = float(np.median(offset))
    near = np.abs(tone.reshape(-1) - rest) < REST_FRACTION * a_ref
    edges = np.diff(np.concatenate([[0], near.astype(np.int8), [0]]))
    starts, ends = np.where(edges == 1)[0], np.where(edges == -1)[0]
    for s, e in zip(starts, ends):
        if e - s >= GAP_SECONDS * rate:
            for i in range(s // w, (e - 1) // w + 1):
                if "gap" not in kinds[i]:
                    kinds[i].append("gap")
    for i, a in enumerate(amplitude):
        if a < 0.5 * a_ref:
            if "gap" not in kinds[i]:
                kinds[i].append("gap")
        elif abs(a / a_ref - 1) > LEVEL_TOLERANCE:
            kinds[i].append("level")

    # Clicks: what the window's sinusoid does not explain.
    res_rms = np.sqrt(np.mean(residual ** 2, axis=1))
    res_peak = np.max(np.abs(residual), axis=1)
    for i in range(len(tone)):
        if res_rms[i] > RESIDUAL_RMS * report.level or res_peak[i] > RESIDUAL_PEAK * a_ref:
            kinds[i].append("click")

    # Phase: between consecutive clean windows. A jump from one clean window to the next marks the
    # second; a jump across glitched windows is theirs (a gap that shifted the tone), and marks
    # them only.
    clean = np.array([not k for k in kinds])
    idx = np.where(clean)[0]
    if len(idx) > 2:
        gaps = np.diff(idx)
        steps = _wrap(np.diff(phase[idx]))
        single = steps[gaps == 1]
        pace_all = np.median(single) if len(single) else 0.0
        for j in range(len(steps)):
            lo, hi = max(0, j - PHASE_NEIGHBOURHOOD), min(len(steps), j + PHASE_NEIGHBOURHOOD + 1)
            near_steps = steps[lo:hi][gaps[lo:hi] == 1]
            pace = np.median(near_steps) if len(near_steps) else pace_all
            jump = _wrap(steps[j] - pace * gaps[j])
            if abs(jump) > PHASE_TOLERANCE:
                across = [idx[j + 1]] if gaps[j] == 1 else range(idx[j] + 1, idx[j + 1])
                for i in across:
                    if "phase" not in kinds[i]:
                        kinds[i].append("phase")

    for i, k in enumerate(kinds):
        if k:
            report.glitches.append(Glitch(seconds=(first + i) * w / rate, kinds=k))
    return report


def main(argv):
    if len(argv) != 4:
        print(__doc__)
        return 2
    try:
        x = np.fromfile(argv[1], dtype="<i2").astype(float) / 32768
        rate, freq = int(argv[2]), float(argv[3])
    except (OSError, ValueError) as e:
        print(f"tone_glitches: {e}")
        return 2
    report = find_glitches(x, rate, freq)
    print(report.line())
    return 0 if report.heard and not report.glitches else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
