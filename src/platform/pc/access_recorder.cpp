/*
 * Turns one bus event into a short text line, with the event's kind choosing which fields are
 * printed; the time is left out.
 */
#include "access_recorder.h"

#include <cstdio>

namespace pc {

std::string formatBusEvent(const BusEvent& e) {
    // The longest form, such as "out 0226 01", needs 12 bytes with its terminator.
    char line[32];
    switch (e.kind) {
    case BusEvent::Kind::In:
        std::snprintf(line, sizeof line, "in  %04x %02x", e.port, e.value);
        break;
    case BusEvent::Kind::Out:
        std::snprintf(line, sizeof line, "out %04x %02x", e.port, e.value);
        break;
    case BusEvent::Kind::InterruptEnter:
        std::snprintf(line, sizeof line, "int %02x", e.port);
        break;
    case BusEvent::Kind::InterruptLeave:
        std::snprintf(line, sizeof line, "iret");
        break;
    }
    return line;
}

} // namespace pc
