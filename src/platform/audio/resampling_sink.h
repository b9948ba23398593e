// The card's DAC stream, converted to a host FrameOutput's rate.
//
// Each run the card writes is converted to float frames and, when its rate is not the output's,
// resampled. A run at the output's own rate passes through untouched, so a file written at the
// card's rate holds exactly the bytes the DAC played.
//
// Two placements:
// - InOrder (files): every sample in the order played, nothing added or left out, each lasting
//   its own period (a change of rate takes hold at once). A stretch of one rate is converted as a
//   stream of its own (SegmentedResampler, on worker threads when it is long), ended when the rate
//   changes or the DSP goes idle, so what has been played is all in the output.
// - OnTimeline (devices): the output is a picture of emulated time, and a change of rate glides
//   (SincResampler, whose ratio follows the card's rate from run to run). Frames are tied to
//   emulated time through a StreamTimeline anchored to the device's position; a stretch in which
//   the DSP produced nothing (between two runs, or idle up to the machine's time) sounds as the
//   sample the DAC holds, and the part of a run that arrives after the device has already played
//   past its time is dropped, so the sound stays in step with the machine after a stall. Gaps
//   shorter than two sample periods (the moment between two DMA chunks) are not filled. Like the
//   card's coupled output, an idle DAC's level does not stay on the device: held for kSettleDelay
//   (far longer than the pauses inside a file), it then settles to silence with the time constant
//   kSettleTime, so a file that ends on 0x00 does not leave a full-scale offset under every other
//   program's sound, nor a click at the next start or at the end.
//
// Runs with a rate of 0 carry no time and are ignored; other rates beyond the card's are taken as
// its nearest limit (saneCardRate). Single-threaded: the machine's thread.
#pragma once

#include "frame_stream.h"
#include "platform/card/sample_stream.h"
#include "segmented_resampler.h"
#include "sinc_resampler.h"
#include "stream_timeline.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace audio {

class ResamplingSink : public card::SampleSink {
public:
    ResamplingSink(FrameOutput& output, Placement placement);

    void write(const uint8_t* samples, size_t count, uint32_t rateHz,
               pc::Nanoseconds time) override;
    void idle(pc::Nanoseconds time) override;

    // OnTimeline: ties the output's frame `frame` to emulated time `time` (the first write does it
    // with the output's cursor when nobody did).
    void anchor(pc::Nanoseconds time, uint64_t frame);
    const StreamTimeline& timeline() const { return state_.timeline; }

    // OnTimeline: the machine has run to `now`; while the DSP is idle the held sample fills the
    // time up to it, so the device never runs dry and the converter's tail is heard.
    void advanceTo(pc::Nanoseconds now);

    // Pushes out what the converter still holds (the end of a render).
    void flush();

    struct Counts {
        uint64_t samplesIn = 0;      // samples the card wrote
        uint64_t samplesDropped = 0; // late samples left out (OnTimeline)
        uint64_t samplesHeld = 0;    // held samples put in for gaps (OnTimeline)
    };
    const Counts& counts() const { return state_.counts; }

private:
    static constexpr size_t kPiece = 256; // input frames per converter call: a short glide
    static constexpr pc::Nanoseconds kSettleDelay = 100 * pc::kMillisecond;
    static constexpr pc::Nanoseconds kSettleTime = 50 * pc::kMillisecond;

    // Converts and passes on `count` samples at `rateHz`; null `samples` means the held level,
    // multiplied by `decay` after each sample.
    void feed(const uint8_t* samples, size_t count, uint32_t rateHz, float decay = 1.0f);
    void hold(pc::Nanoseconds from, pc::Nanoseconds until, uint32_t rateHz);
    pc::Nanoseconds cursorTime() const { return state_.timeline.timeAt(output_.cursor()); }

    struct State {
        StreamTimeline timeline;
        pc::Nanoseconds inputEnd = 0; // emulated time at which the input so far ends
        bool started = false;         // a run has been written
        bool dspIdle = true;
        pc::Nanoseconds idleFrom = 0; // emulated time at which the DSP last went idle
        float heldLevel = 0.0f;       // the level the DAC holds (the last sample's, or settling)
        uint32_t lastRate = 0;
        Counts counts;
    };

    FrameOutput& output_;
    const Placement placement_;
    SincResampler resampler_;                     // OnTimeline
    std::unique_ptr<SegmentedResampler> inOrder_; // InOrder: every stretch of one rate
    State state_;
    std::vector<float> in_;
    std::vector<float> out_;
};

} // namespace audio
