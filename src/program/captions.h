// The captions of the program's message boxes and main window, used by every routine group.
//
// Errors go under `kErrorCaption`; questions, information and the main window's title under
// `kProgramCaption`; the card's initialisation failures under `kCardCaption`, which
// sound_system.h defines beside those messages.
#pragma once

namespace app {

inline constexpr char kProgramCaption[] = "Parvane";
inline constexpr char kErrorCaption[] = "Parvane Error";

} // namespace app
