// The platform's start-up of the program: one process is one emulated PC.
//
// runParvane builds the machine and binds the KERNEL stand-in to it, puts the card on its bus
// with the jumpers of PARVANE_CARD or machine.ini (a setting it cannot read is reported in one
// line on standard error and the defaults are used), binds the voice driver as the program's,
// takes the single-instance lock (whose holder makes every later copy see a previous instance),
// installs the Qt message-box presenter, wires the card to the host's sound (HostSound: the output
// device, or without one a null sink in real time; the input device while a recording runs, or
// silence; each lack said in one line on standard error), registers the resources, sets the idle
// hook that runs the machine in step with the device, and calls `WinMain`. Its result is the
// process's exit code.
//
// `StartupHooks` let a test, a trial or a benchmark reach the running program: `whenRunning` is
// called once, from the idle hook, as soon as the main window exists; `whenSoundOpen` once the
// host's sound is open, with it (it lives until runParvane returns).
#pragma once

#include <functional>

namespace app {

class HostSound;

struct StartupHooks {
    std::function<void()> whenRunning;
    std::function<void(const HostSound& sound)> whenSoundOpen;
};

int runParvane(const StartupHooks& hooks = {});

} // namespace app
