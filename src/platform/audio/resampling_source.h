// Samples for the card's ADC, converted from a host FrameInput's rate to the rate the card asks.
//
// The card asks for `count` samples from emulated time `time` on. Input at the card's own rate
// passes through untouched; at any other rate it is resampled, the ratio following the card's rate
// from call to call (see SincResampler). Time runs on between calls whatever the card does: a gap
// of a sample period or more between two reads (the moment between two DMA chunks, or a pause) lets
// the input that arrived in it go by unread, as a real converter misses the signal while it is not
// sampling.
//
// Two placements:
// - InOrder (files): the input's first frame is the first read's instant; the file plays on from
//   there in emulated time.
// - OnTimeline (devices): frames are tied to emulated time through a StreamTimeline anchored to
//   the device's capture position; input that waited longer than the card cares for (captured
//   while nobody recorded) is dropped before the read, so the card hears the present.
//
// A read without a rate gives silence; other rates beyond the card's are taken as its nearest
// limit. Input that has run out gives 0x80 (silence), as the card's interface asks; a device that
// has not yet captured what is asked for gives 0x80 for the rest of that read. Single-threaded.
#pragma once

#include "frame_stream.h"
#include "platform/card/sample_stream.h"
#include "sinc_resampler.h"
#include "stream_timeline.h"

#include <cstdint>
#include <vector>

namespace audio {

class ResamplingSource : public card::SampleSource {
public:
    ResamplingSource(FrameInput& input, Placement placement);

    void read(uint8_t* out, size_t count, uint32_t rateHz, pc::Nanoseconds time) override;

    // OnTimeline: ties the input's frame `frame` to emulated time `time` (the first read does it
    // with the input's position when nobody did).
    void anchor(pc::Nanoseconds time, uint64_t frame);
    const StreamTimeline& timeline() const { return state_.timeline; }

    // OnTimeline: the machine has run to `now`: input from before it that nobody read is stale.
    void advanceTo(pc::Nanoseconds now);

    struct Counts {
        uint64_t samplesOut = 0;     // samples handed to the card
        uint64_t samplesMissing = 0; // of them, silence because no input was there
        uint64_t framesSkipped = 0;  // input frames that went by unread
    };
    const Counts& counts() const { return state_.counts; }

private:
    static constexpr size_t kPiece = 256; // input frames per converter call

    // Fills `out` with up to `count` converted samples, returns how many.
    size_t pull(float* out, size_t count, uint32_t rateHz);
    // Lets `duration` of input go by unread at the card's `rateHz`.
    void pass(pc::Nanoseconds duration, uint32_t rateHz);
    // Drops input waiting before `time` (OnTimeline), true when it did.
    bool dropStale(pc::Nanoseconds time);
    // Drops input frames, first those taken but not yet converted.
    void dropInput(uint64_t frames);
    uint64_t headPosition() const { return input_.position() - (inLength_ - inUsed_); }

    struct State {
        StreamTimeline timeline;
        pc::Nanoseconds readEnd = 0; // emulated time at which the previous read ended
        bool started = false;
        Counts counts;
    };

    FrameInput& input_;
    const Placement placement_;
    SincResampler resampler_;
    State state_;
    std::vector<float> in_; // input taken but not yet through the converter: [inUsed_, inLength_)
    size_t inUsed_ = 0;
    size_t inLength_ = 0;
    std::vector<float> out_;
};

} // namespace audio
