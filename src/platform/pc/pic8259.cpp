#include "pic8259.h"

namespace pc {

namespace {
constexpr uint16_t kCommandPort = 0x20;
// Writes to 0x20: bit 4 marks ICW1; else bit 3 marks OCW3, and OCW2 has both clear.
constexpr uint8_t kIcw1Bit = 0x10;
constexpr uint8_t kIcw1NeedsIcw4 = 0x01;
constexpr uint8_t kIcw1Single = 0x02;
constexpr uint8_t kOcw3Bit = 0x08;
constexpr uint8_t kOcw3ReadRegister = 0x02;
constexpr uint8_t kOcw3ReadIsr = 0x01;
constexpr uint8_t kOcw2Eoi = 0x20;
constexpr uint8_t kOcw2Specific = 0x40;
constexpr uint8_t kOcw2LineField = 0x07; // the line a specific EOI names
// ICW2 gives bits 7-3 of the vectors; bits 2-0 are the line's number.
constexpr uint8_t kIcw2VectorBaseField = 0xF8;
constexpr unsigned kLines = 8;
constexpr uint8_t kSpuriousLine = 7;

// The bit of line n in the IRR, ISR, IMR and line levels.
constexpr uint8_t lineBit(unsigned n) {
    return uint8_t(1u << n);
}
} // namespace

Pic8259::Pic8259() {
    for (unsigned n = 0; n < kLines; ++n) {
        lines_[n].pic = this;
        lines_[n].number = n;
    }
}

void Pic8259::Line::setLevel(bool high) {
    pic->setLineLevel(number, high);
}
bool Pic8259::Line::level() const {
    return pic->state_.lineLevels & lineBit(number);
}

void Pic8259::setLineLevel(unsigned n, bool high) {
    const uint8_t bit = lineBit(n);
    const bool wasHigh = state_.lineLevels & bit;
    if (high) {
        state_.lineLevels |= bit;
        if (!wasHigh) state_.irr |= bit; // edge-triggered: the rising edge is the request
    } else {
        state_.lineLevels &= uint8_t(~bit);
        state_.irr &= uint8_t(~bit); // a request withdrawn before its acknowledge is gone
    }
    updateOutput();
}

// The highest-priority request that may interrupt now: unmasked, and above every line in service.
int Pic8259::deliverableLine() const {
    const uint8_t candidates = state_.irr & uint8_t(~state_.imr);
    for (unsigned n = 0; n < kLines; ++n) {
        if (state_.isr & lineBit(n)) return -1; // this and every lower priority waits for its EOI
        if (candidates & lineBit(n)) return int(n);
    }
    return -1;
}

void Pic8259::updateOutput() {
    if (state_.initStep != InitStep::Operating) return;
    if (deliverableLine() >= 0) state_.intSignalled = true;
}

uint8_t Pic8259::acknowledge() {
    state_.intSignalled = false;
    const int n = deliverableLine();
    if (n < 0) return uint8_t(state_.vectorBase + kSpuriousLine); // spurious: no ISR bit set
    state_.irr &= uint8_t(~lineBit(unsigned(n)));
    state_.isr |= lineBit(unsigned(n));
    updateOutput();
    return uint8_t(state_.vectorBase + n);
}

uint8_t Pic8259::read(uint16_t port) {
    return peek(port);
}

uint8_t Pic8259::peek(uint16_t port) const {
    if (port == kCommandPort) return state_.readIsr ? state_.isr : state_.irr;
    return state_.imr;
}

void Pic8259::write(uint16_t port, uint8_t value) {
    if (port == kCommandPort) {
        if (value & kIcw1Bit) { // ICW1 starts initialisation
            state_.imr = 0;
            state_.isr = 0;
            state_.irr = 0;
            state_.readIsr = false;
            state_.intSignalled = false;
            state_.expectIcw4 = value & kIcw1NeedsIcw4;
            state_.initStep = InitStep::Icw2;
            state_.singleMode = value & kIcw1Single;
            return;
        }
        if (value & kOcw3Bit) {
            if (value & kOcw3ReadRegister) state_.readIsr = value & kOcw3ReadIsr;
            return;
        }
        if (value & kOcw2Eoi) {
            if (value & kOcw2Specific) {
                state_.isr &= uint8_t(~lineBit(value & kOcw2LineField));
            } else {
                for (unsigned n = 0; n < kLines; ++n) {
                    if (state_.isr & lineBit(n)) {
                        state_.isr &= uint8_t(~lineBit(n));
                        break;
                    }
                }
            }
        }
        updateOutput();
        return;
    }

    // ICW3 comes only in cascade mode and ICW4 only when ICW1 asked for it.
    const InitStep afterIcw3 = state_.expectIcw4 ? InitStep::Icw4 : InitStep::Operating;
    switch (state_.initStep) {
    case InitStep::Icw2:
        state_.vectorBase = value & kIcw2VectorBaseField;
        state_.initStep = state_.singleMode ? afterIcw3 : InitStep::Icw3;
        break;
    case InitStep::Icw3:
        state_.initStep = afterIcw3;
        break;
    case InitStep::Icw4:
        state_.initStep = InitStep::Operating;
        break;
    case InitStep::Operating:
        state_.imr = value;
        break;
    }
    updateOutput();
}

} // namespace pc
