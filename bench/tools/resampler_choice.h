// The measurement behind the file renders' choice of sample-rate converter: libsamplerate's and
// libsoxr's converters side by side on what a render at another rate asks of them, and the choice
// said with its reasons.
//
// Each converts `seconds` of a card's stream at 8000 Hz to 22222 Hz as one stream (the best of
// three times; what the rate-changing render asks most of), and sets itself up for and finishes a
// run of 100 samples (the cost a short block at its own rate carries). Its quality: a second of a
// tone at a tenth, half and nine tenths of the input's Nyquist frequency, fitted by a sine of that
// frequency; the level the tone keeps and the level of everything else against it, the worse of the
// three. 8-bit samples bring their own noise at about -50 dB, so anything below -60 dB and a level
// within a tenth of a decibel costs nothing audible.
//
// Then the live path's converters, which must follow a ratio that changes while they run, on what
// the device's sink asks of them: 8000 Hz to 22050 Hz in runs of 256 frames, the time for
// `seconds` of sound (best of three) and the same quality measures.
#pragma once

namespace toolbench {

void compareResamplers(double seconds);

} // namespace toolbench
