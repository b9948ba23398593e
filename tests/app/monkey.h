// A monkey for the real program: random users of the main window, on random cards, with the
// program's invariants checked after every step.
//
// One run is one program: a fresh emulated PC whose card carries a setting drawn for the run
// (the default jumpers, other jumpers than WIN.INI names, no card, an old or misidentifying DSP,
// no interrupt, a DSP that hangs after so many bytes or interrupts, a line that pulses twice), a
// WIN.INI drawn too, and the main window made as WinMain makes it. Its steps are what a user and
// the platform do: clicks on the window's buttons (a hidden or disabled one takes none), menu
// choices (a greyed entry takes none), the rate scroll bar's actions and scroll codes as a
// dialog sends them, the commands other commands send (Stop, Save, Save As) and ids without a
// command, time passing with the 100 ms timer's ticks, a new window size, closing. Message boxes
// are answered with one of their buttons at random; the file dialog picks a file from a folder
// of samples and hostile files (or types a name that is not there, or a folder, or cancels);
// Save As writes into a folder of its own, or where no file can be made; the settings dialogs
// get random clicks and text. Time passes under boxes and dialogs too, ticks included, as it does
// under their modal loops.
//
// After every step (each a few milliseconds of the host's time):
// - the flags are 0 or 1 and agree with each other and with the driver: a paused program plays,
//   record mode holds no data, VoiceStatus is busy only while a run is under way, output runs only
//   while playing and input only while recording, and with neither flag set nothing runs;
// - the controls and the menu bar (as the user sees it and as GetMenuState says) are those of the
//   state table for the flags;
// - DMA channel 1, when unmasked, points into the transfer buffer or the probe block and nowhere
//   else; far accesses outside a block are protection faults, which stop the process;
// - a step costs bounded emulated time: a Stop that ends a run ends it within the driver's bounds
//   (the halt's polls and one wait for the DSP); any other step within a few such waits;
// - a Save that reports success wrote exactly the held image (or, as .SND, the first block's
//   samples); one that did not leaves every file of the save folder as it was and no temporary
//   file behind;
// - a playback started on a card that works (initialised, jumpers as the driver has them, not
//   hung) of a plain 8-bit voice block moves samples once time passes;
// - closing leaves no run, no voice data and the speaker off.
// A step that takes more than a minute of the host's time stops the process with the log.
//
// Everything follows the seed: the same seed gives the same runs, step for step (the timer's real
// ticks are swallowed; ticks come only from the monkey's clock). A failure names the seed, the
// run, the step and the last actions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace apptest {

struct MonkeyOptions {
    uint64_t seed = 1;
    uint64_t stepsPerRun = 400;    // a run ends earlier when the window is closed
    std::filesystem::path samples; // folder of sample .VOC files, copied into the corpus
    bool verbose = false;          // every action on standard error
    // Called after each step's action and before its checks, with the run's and the step's
    // number: a test plants a fault here to see the checks catch it.
    std::function<void(uint64_t run, uint64_t step)> plant;
};

struct MonkeyResult {
    bool ok = true;
    std::string failure; // the broken invariant with its context
    uint64_t runs = 0;
    uint64_t steps = 0;
    uint64_t digest = 0; // of every action and its outcome, for repeatability
    uint64_t boxes = 0;  // message boxes answered
    uint64_t plays = 0;  // runs started (playback or recording)
    uint64_t saves = 0;  // files written by a Save that reported success
};

// Runs programs one after the other until `steps` steps have run in all, or until the first
// broken invariant. Runs are numbered from `firstRun`; each draws from the seed and its number.
MonkeyResult runMonkey(const MonkeyOptions& options, uint64_t steps, uint64_t firstRun = 0);

} // namespace apptest
