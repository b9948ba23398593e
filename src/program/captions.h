// The captions of the program's message boxes and main window, used by every routine group.
//
// Errors go under `kErrorCaption`; questions, information and the main window's title under
// `kProgramCaption`; the card's initialisation failures, which the driver's own name heads,
// under `kCardCaption`.
#pragma once

namespace app {

inline constexpr char kProgramCaption[] = "Parvane";
inline constexpr char kErrorCaption[] = "Parvane Error";
inline constexpr char kCardCaption[] = "CT-VOICE";

} // namespace app
