/*
 * Records a sample stream in memory as one flat buffer plus run records.
 */
#include "sample_sinks.h"

namespace card {

void MemorySink::write(const uint8_t* samples, size_t count, uint32_t rateHz,
                       pc::Nanoseconds time) {
    if (count == 0) return;
    // Must precede the insert: samples_.size() is still the new run's first index.
    runs_.push_back({samples_.size(), count, rateHz, time});
    samples_.insert(samples_.end(), samples, samples + count);
}

void MemorySink::clear() {
    samples_.clear();
    runs_.clear();
    idles_.clear();
}

} // namespace card
