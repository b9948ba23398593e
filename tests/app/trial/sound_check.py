#!/usr/bin/python3
"""What the window trial writes and checks, with numpy.

  sound_check.py tone-voc OUT FREQ SECONDS   a .VOC of one voice block: a steady tone at 11111 Hz
                                             (FREQ a divisor of 11111 x a small whole number)
  sound_check.py loop-voc OUT                half a second of tone, then an endless loop of
                                             another tone at another rate
  sound_check.py compare CAPTURE RATE REF    CAPTURE: raw s16le mono at RATE (a sink's monitor);
                                             REF: the WAV that parvane-voc render wrote. Passes
                                             when the capture holds the render's sound: nine in
                                             ten of its louder 100 ms pieces are found in the
                                             capture (correlation above 0.9) and the sound lasts
                                             as long, within 5 %.
  sound_check.py recording VOC FREQ SECONDS  VOC: a recording the window saved. Passes when it is
                                             a sealed image (one voice block, its length matching
                                             the file, the terminator last) holding a tone at FREQ
                                             for at least SECONDS.
  sound_check.py take VOC SECONDS TOLERANCE [GAP]
                                             VOC: a sealed recording. Passes when it lasts SECONDS
                                             within TOLERANCE and sounds all along but for its
                                             first and last TOLERANCE; with GAP (seconds), a
                                             silence of at most GAP is allowed inside it, with
                                             sound before and after (a take across a restart of
                                             the sound server).
  sound_check.py heard CAPTURE RATE SECONDS  CAPTURE: raw s16le mono at RATE. Prints when sound is
                                             first heard in it (seconds from its start) and how
                                             long it sounds; passes when it sounds for SECONDS.
Prints one line saying what it found; exits 1 when the check fails."""
import struct
import sys
import wave

import numpy as np

SIGNATURE = b"Creative Voice File\x1a"


def tone_voc(out, freq, seconds):
    tc = 166  # 11111 Hz
    rate = 1_000_000 // (256 - tc)
    # Whole periods of the tone and the one sample after them, 0x80: the DAC holds silence
    # afterwards, and the tone stops within one 10 ms window.
    period = rate / freq
    whole = int(seconds * rate / period)
    while abs(whole * period - round(whole * period)) > 1e-6:
        whole -= 1
    n = int(round(whole * period)) + 1
    samples = np.round(128 + 100 * np.sin(2 * np.pi * freq * np.arange(n) / rate)).astype(np.uint8)
    length = n + 2
    header = SIGNATURE + struct.pack("<HHH", 26, 0x010A, (~0x010A + 0x1234) & 0xFFFF)
    block = struct.pack("<B", 1) + struct.pack("<I", length)[:3] + bytes([tc, 0])
    with open(out, "wb") as f:
        f.write(header + block + samples.tobytes() + b"\x00")
    return 0


def voice_block(tc, samples):
    length = len(samples) + 2
    return struct.pack("<B", 1) + struct.pack("<I", length)[:3] + bytes([tc, 0]) + samples.tobytes()


def tone_samples(tc, freq, seconds):
    rate = 1_000_000 // (256 - tc)
    n = int(rate * seconds)
    return np.round(128 + 90 * np.sin(2 * np.pi * freq * np.arange(n) / rate)).astype(np.uint8)


def loop_voc(out):
    """Half a second at 11111 Hz, then an endless loop of a second at 8000 Hz."""
    header = SIGNATURE + struct.pack("<HHH", 26, 0x010A, (~0x010A + 0x1234) & 0xFFFF)
    blocks = voice_block(166, tone_samples(166, 440, 0.5))
    blocks += struct.pack("<B", 6) + struct.pack("<I", 2)[:3] + struct.pack("<H", 0xFFFF)
    blocks += voice_block(131, tone_samples(131, 660, 1.0))
    blocks += struct.pack("<B", 7) + struct.pack("<I", 0)[:3]
    with open(out, "wb") as f:
        f.write(header + blocks + b"\x00")
    return 0


def read_wav(path):
    with wave.open(path, "rb") as w:
        rate, width, channels = w.getframerate(), w.getsampwidth(), w.getnchannels()
        data = w.readframes(w.getnframes())
    if width == 1:
        x = (np.frombuffer(data, np.uint8).astype(float) - 128) / 128
    else:
        x = np.frombuffer(data, "<i2").astype(float) / 32768
    return x[::channels], rate


def sounding(x, rate, threshold=0.02):
    """The first and last 10 ms window whose level is above `threshold`."""
    w = rate // 100
    rms = np.array([np.sqrt(np.mean(x[i * w:(i + 1) * w] ** 2)) for i in range(len(x) // w)])
    on = np.where(rms > threshold)[0]
    if len(on) == 0:
        return None
    return on[0] * w, (on[-1] + 1) * w


def best_lag(a, b):
    """Where `b` lies in `a`: the lag of their largest cross-correlation."""
    size = 1 << int(np.ceil(np.log2(len(a) + len(b))))
    xc = np.fft.irfft(np.fft.rfft(a, size) * np.conj(np.fft.rfft(b, size)), size)
    return int(np.argmax(xc[:len(a) - len(b) + 1]))


def correlation(a, b):
    return float(np.dot(a, b) / (np.linalg.norm(a) * np.linalg.norm(b) + 1e-12))


def compare(capture, rate, ref):
    heard = np.fromfile(capture, "<i2").astype(float) / 32768
    rate = int(rate)
    played, ref_rate = read_wav(ref)
    # The render at the capture's rate.
    t = np.arange(int(len(played) * rate / ref_rate)) / rate
    played = np.interp(t, np.arange(len(played)) / ref_rate, played)
    h, p = sounding(heard, rate), sounding(played, rate)
    if h is None:
        print("compare: nothing heard on the sink")
        return 1
    heard_len, played_len = (h[1] - h[0]) / rate, (p[1] - p[0]) / rate
    # Each 100 ms piece of the render is looked for in the capture near where the sound began, so
    # that one late chunk (a gap that shifts what follows) spoils only its own piece.
    a = np.concatenate([np.zeros(rate // 10), heard[h[0]:h[1]], np.zeros(rate // 10)])
    b = played[p[0]:p[1]]
    piece = rate // 10
    starts = range(0, len(b) - piece + 1, piece)
    loudest = max(np.sqrt(np.mean(b[s:s + piece] ** 2)) for s in starts)
    scores = []
    for start in starts:
        near = a[start:start + piece + 2 * (rate // 10)]
        part = b[start:start + piece]
        # A quiet piece (a breath, a hiss near the card's top frequency) says little: where the
        # two paths resample differently, it differs most.
        if np.sqrt(np.mean(part ** 2)) < 0.25 * loudest or len(near) < len(part):
            continue
        lag = best_lag(near, part)
        scores.append(correlation(near[lag:lag + piece], part))
    scores = np.array(scores)
    alike = float(np.mean(scores > 0.9)) if len(scores) else 0.0
    ok = alike >= 0.9 and abs(heard_len - played_len) <= 0.05 * played_len
    print(f"compare: heard {heard_len:.2f} s, rendered {played_len:.2f} s; {len(scores)} pieces of 100 ms,"
          f" {100 * alike:.0f} % alike (median correlation {np.median(scores) if len(scores) else 0:.3f})"
          f" -> {'same sound' if ok else 'DIFFERENT'}")
    return 0 if ok else 1


def recording(path, freq, seconds):
    data = open(path, "rb").read()
    problems = []
    if data[:20] != SIGNATURE:
        problems.append("no VOC signature")
    first = struct.unpack_from("<H", data, 20)[0]
    kind = data[first]
    length = int.from_bytes(data[first + 1:first + 4], "little")
    tc = data[first + 4]
    end = first + 4 + length
    if kind != 1:
        problems.append(f"first block of type {kind}")
    if end != len(data) - 1 or data[-1] != 0:
        problems.append(f"block ends at {end}, file of {len(data)} bytes, last byte {data[-1]}")
    rate = 1_000_000 // (256 - tc)
    x = (np.frombuffer(data[first + 6:end], np.uint8).astype(float) - 128) / 128
    spans = sounding(x, rate)
    found, lasting = 0.0, 0.0
    if spans is None:
        problems.append("silence")
    else:
        y = x[spans[0]:spans[1]]
        lasting = len(y) / rate
        spectrum = np.abs(np.fft.rfft(y * np.hanning(len(y))))
        found = float(np.argmax(spectrum[1:]) + 1) * rate / len(y)
        if abs(found - freq) > 0.02 * freq:
            problems.append(f"a tone at {found:.1f} Hz")
        if lasting < seconds:
            problems.append(f"only {lasting:.2f} s of it")
    print(f"recording: {len(x)} samples at {rate} Hz, tone {found:.1f} Hz for {lasting:.2f} s"
          + (" -> " + "; ".join(problems) if problems else " -> sealed, holds the tone"))
    return 1 if problems else 0


def voc_samples(path):
    """The sealed recording's samples (centred, full scale 1) and rate, or raises ValueError."""
    data = open(path, "rb").read()
    if data[:20] != SIGNATURE:
        raise ValueError("no VOC signature")
    first = struct.unpack_from("<H", data, 20)[0]
    kind = data[first]
    length = int.from_bytes(data[first + 1:first + 4], "little")
    end = first + 4 + length
    if kind != 1 or end != len(data) - 1 or data[-1] != 0:
        raise ValueError(f"not a sealed recording (first block {kind}, ends at {end} of {len(data)})")
    rate = 1_000_000 // (256 - data[first + 4])
    return (np.frombuffer(data[first + 6:end], np.uint8).astype(float) - 128) / 128, rate


def sounding_windows(x, rate, threshold=0.02):
    w = rate // 100
    n = len(x) // w
    rms = np.sqrt(np.mean((x[:n * w].reshape(n, w)) ** 2, axis=1)) if n else np.zeros(0)
    return rms > threshold


def take(path, seconds, tolerance, gap=None):
    try:
        x, rate = voc_samples(path)
    except (OSError, ValueError) as e:
        print(f"take: {e}")
        return 1
    lasting = len(x) / rate
    on = sounding_windows(x, rate)
    edge = int(round(tolerance * 100))
    inner = on[edge:len(on) - edge]
    silent = float(np.sum(~inner)) / 100
    problems = []
    if abs(lasting - seconds) > tolerance:
        problems.append(f"lasts {lasting:.2f} s, not {seconds:.2f} s within {tolerance} s")
    if len(inner) == 0:
        problems.append("nothing to hear")
    elif gap is None:
        if silent > 0:
            problems.append(f"{silent:.2f} s of silence in it")
    else:
        quiet = np.where(~inner)[0]
        if silent > gap:
            problems.append(f"{silent:.2f} s of silence in it, more than {gap} s")
        if len(quiet) and (quiet[0] == 0 or quiet[-1] == len(inner) - 1):
            problems.append("no sound before or after its silence")
        if len(quiet) and quiet[-1] - quiet[0] + 1 != len(quiet):
            problems.append("more than one silence")
    print(f"take: {len(x)} samples at {rate} Hz, {lasting:.2f} s, silent for {silent:.2f} s inside"
          + (" -> " + "; ".join(problems) if problems else " -> whole"))
    return 1 if problems else 0


def heard(capture, rate, seconds):
    x = np.fromfile(capture, "<i2").astype(float) / 32768
    on = sounding_windows(x, int(rate))
    if not on.any():
        print("heard: nothing")
        return 1
    first = float(np.argmax(on)) / 100
    lasting = float(np.sum(on)) / 100
    print(f"heard: first at {first:.2f} s, sounding for {lasting:.2f} s of {len(on) / 100:.2f} s")
    return 0 if lasting >= seconds else 1


def main(argv):
    if len(argv) == 5 and argv[1] == "tone-voc":
        return tone_voc(argv[2], float(argv[3]), float(argv[4]))
    if len(argv) == 3 and argv[1] == "loop-voc":
        return loop_voc(argv[2])
    if len(argv) == 5 and argv[1] == "compare":
        return compare(argv[2], argv[3], argv[4])
    if len(argv) == 5 and argv[1] == "recording":
        return recording(argv[2], float(argv[3]), float(argv[4]))
    if len(argv) in (5, 6) and argv[1] == "take":
        return take(argv[2], float(argv[3]), float(argv[4]), float(argv[5]) if len(argv) == 6 else None)
    if len(argv) == 5 and argv[1] == "heard":
        return heard(argv[2], argv[3], float(argv[4]))
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
