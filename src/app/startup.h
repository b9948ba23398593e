// The platform's start-up of the program: one process is one emulated PC.
//
// runParvane builds the machine and binds the KERNEL stand-in to it, puts the card on its bus
// with the jumpers of PARVANE_CARD or machine.ini (a setting it cannot read is reported in one
// line on standard error and the defaults are used), binds the voice driver as the program's,
// takes the single-instance lock (whose holder makes every later copy see a previous instance),
// installs the Qt message-box presenter, wires the card to the host's sound (HostSound: the output
// device, or without one a null sink in real time; the input device while a recording runs, or
// silence; each lack said in one line on standard error), registers the resources, sets the idle
// hook that runs the machine in step with the device, and calls `WinMain` with the file named on
// the command line (made a whole path) as its command line. Its result is the process's exit code.
//
// Copies: the first copy, once its main window exists, listens for later ones (hand_over.h); a
// later copy with a file hands the file over and ends with 0 when the running copy took it,
// without a window of its own; a later copy without a file brings the running one to the front
// and goes on to WinMain, which refuses it. A hand-over that is not taken is said in one line and
// the later copy is refused as without a file.
//
// `StartupHooks` let a test, a trial or a benchmark reach the running program: `whenRunning` is
// called once, from the idle hook, as soon as the main window exists; `whenSoundOpen` once the
// host's sound is open, with it (it lives until runParvane returns).
#pragma once

#include <functional>
#include <string_view>

namespace app {

class HostSound;

struct StartupHooks {
    std::function<void()> whenRunning;
    std::function<void(const HostSound& sound)> whenSoundOpen;
};

// `file`: the file named on the command line, or empty.
int runParvane(const StartupHooks& hooks = {}, std::string_view file = {});

} // namespace app
