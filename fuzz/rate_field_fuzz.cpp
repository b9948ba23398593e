// Fuzz target: the Record format dialog's rate field. The input is the field's text, as OK turns
// it into the rate for the next recording and the held data (settings::recordRateOfField); its
// first four bytes are also taken as a rate the program holds, which the dialog shows in the
// field when it opens.
//
// What must hold: the rate is the field's first 6 characters read as the run time's atol reads
// them (blanks, a sign, decimal digits; no digits give 0), clamped to 3906 ... 22222 Hz, so its
// time constant lies in the rate scroll bar's range 0 ... 211 and stands for the rate or a little
// more. A dialog opened on any held rate and left with OK stores that rate, clamped: what the
// dialog writes into the field (ltoa) reads back.
#include "fuzz_check.h"
#include "fuzz_target.h"
#include "platform/win/c_runtime.h"
#include "settings/record_format.h"
#include "short_decimal.h"
#include "voice/voc_format.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace fuzz {

namespace {

constexpr size_t kMaxText = 64;
constexpr size_t kCharactersRead = 6;

// The field's first six characters as the run time's atol reads them, clamped.
int32_t expectedRate(std::string_view text) {
    text = text.substr(0, std::min(kCharactersRead, text.find('\0')));
    return std::clamp<int32_t>(shortDecimal(text), app::kLowestSettableRate,
                               app::kHighestSettableRate);
}

std::vector<uint8_t> asInput(std::string_view text) {
    return {text.begin(), text.end()};
}

std::vector<SeedCase> rateSeeds() {
    return {
        {"8000", asInput("8000")},
        {"44100", asInput("44100")},
        {"1000", asInput("1000")},
        {"zero", asInput("0")},
        {"letters", asInput("abc")},
        {"empty", asInput("")},
        {"plus-and-blanks", asInput(" \t+11025")},
        {"negative", asInput("-5")},
        {"leading-zeros", asInput("0000022222")},
        {"just-above", asInput("22223")},
        {"just-below", asInput("3905")},
        {"six-digits", asInput("999999")},
        {"seven-digits", asInput("1000000")},
        {"exponent", asInput("1e4")},
        {"hexadecimal", asInput("0x2000")},
        {"fraction", asInput("11025.5")},
        {"other-digits", asInput("\xD9\xA1\xD9\xA2")},
        {"nul-inside", std::vector<uint8_t>{'1', '2', 0, '3', '4'}},
    };
}

} // namespace

const TargetDescription& fuzzTarget() {
    static const TargetDescription target{"rate_field", rateSeeds, nullptr, kMaxText, 20000};
    return target;
}

} // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fuzz;
    if (size > kMaxText) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const int32_t rate = settings::recordRateOfField(text);
    require(rate == expectedRate(text),
            "the rate is the field's first 6 characters through atol, clamped");
    const uint8_t timeConstant = voice::timeConstantForRate(uint32_t(rate));
    require(timeConstant <= 211, "the rate's time constant lies in the scroll bar's range");
    const uint32_t given = voice::rateForTimeConstant(timeConstant);
    require(given >= uint32_t(rate) && given - uint32_t(rate) <= uint32_t(rate) / 40,
            "the time constant stands for the rate or a little more");

    int32_t held = 0;
    if (size > 0) std::memcpy(&held, data, std::min(size, sizeof held));
    char shown[16];
    win::ltoa(held, shown, 10);
    require(settings::recordRateOfField(shown) == settings::clampRecordRate(held),
            "a dialog left with OK stores the rate it opened with, clamped");
    return 0;
}
