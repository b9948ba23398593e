// The program's host sound without a device: the null output from the start, the input opened
// only while the driver records and said to be missing once for the whole run, silence recorded
// in real time, and the card given back its own silence when the recording ends.
#include "../platform/audio/fake_server.h"
#include "../program/program_rig.h"
#include "app/host_sound.h"
#include "platform/card/sample_sources.h"
#include "program/sound_system.h"
#include "voice/voc_format.h"
#include "voice/voice_buffer.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

using apptest::ProgramRig;
using driver::DriverFunction;

// A configuration that finds no device in either direction.
app::HostSound::Config noDevices() {
    app::HostSound::Config config;
    config.output.apis = {};
    config.input.apis = {};
    return config;
}

class HostSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        app::startSoundSystem();
        ASSERT_EQ(rig.context().initialised, 1);
        rig.card()->setSource(&tone);
    }

    // Starts a recording into a fresh buffer, as Start does.
    void startRecording() {
        ASSERT_TRUE(voice::createVoiceBuffer(app::appState, rig.context()));
        app::driverRequest.value = 8000;
        app::driverRequest.lengthLow = uint16_t(app::appState.imageLength);
        app::driverRequest.lengthHigh = uint16_t(app::appState.imageLength >> 16);
        app::driverRequest.blockOffset = uint16_t(app::offsetInImage(app::appState.firstBlock));
        ASSERT_EQ(app::callDriver(DriverFunction::StartInput), driver::kResultOk);
    }
    void stopRecording() {
        app::callDriver(DriverFunction::Stop);
        voice::sealRecording(app::appState, rig.context());
        app::appState.hasVoiceData = 1;
    }
    // Pumps as the idle hook does, every few milliseconds, until the machine has run `emulated`
    // past where it stood (ten seconds of host time at the most).
    void pumpFor(app::HostSound& sound, pc::Nanoseconds emulated) {
        const pc::Nanoseconds until = rig.machine().now() + emulated;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (rig.machine().now() < until && std::chrono::steady_clock::now() < deadline) {
            sound.pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_GE(rig.machine().now(), until);
    }

    ProgramRig rig;
    card::ToneSource tone{440.0, 100.0}; // what the card would hear without the host's input
    std::vector<std::string> notes;
};

TEST_F(HostSoundTest, WithoutInputTheRecordingIsSilenceInRealTimeAndSaidOnce) {
    app::HostSound sound(
        rig.machine(), rig.card(), rig.context(),
        [&](const std::string& line) { notes.push_back(line); }, noDevices());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "no sound output device; playing to the null sink in real time");
    EXPECT_FALSE(sound.inputOpen());

    for (int recording = 0; recording < 2; ++recording) {
        startRecording();
        const auto began = std::chrono::steady_clock::now();
        pumpFor(sound, 200 * pc::kMillisecond);
        const auto took = std::chrono::steady_clock::now() - began;
        EXPECT_TRUE(sound.inputOpen()) << recording;
        stopRecording();
        sound.pump();
        EXPECT_FALSE(sound.inputOpen()) << recording << ": closed once the recording ended";
        // The null input is paced by the wall clock: the machine never ran ahead of it.
        EXPECT_GE(took, std::chrono::milliseconds(200)) << recording;

        const uint32_t samples = app::appState.imageLength - voice::kFramingSize;
        ASSERT_GT(samples, 1000u) << recording;
        std::vector<uint8_t> heard(samples);
        rig.machine().memory().copyOut(heard.data(), app::appState.sampleData, samples);
        EXPECT_EQ(std::count(heard.begin(), heard.end(), uint8_t(0x80)), std::ptrdiff_t(samples))
            << recording << ": silence, not the card's own source";
        voice::releaseVoiceBuffer(app::appState, rig.context());
    }
    ASSERT_EQ(notes.size(), 2u) << "the missing input is said once";
    EXPECT_EQ(notes[1], "no sound input device; recording silence");
}

// While a recording runs the machine keeps the input's time, which need not be the output's: two
// devices' clocks part over a long take, and a source may hand over a burst that the machine
// runs through at once. Here the take runs 2 s past what the output played meanwhile. Once the
// recording ends, the output takes up the pace from the machine's present: the machine goes on
// in step with the output at once, rather than wait the 2 s for the output to play up to it.
TEST_F(HostSoundTest, AfterARecordingTheOutputTakesUpThePaceFromTheMachinesTime) {
    app::HostSound sound(
        rig.machine(), rig.card(), rig.context(), [](const std::string&) {}, noDevices());
    pumpFor(sound, 100 * pc::kMillisecond);
    startRecording();
    pumpFor(sound, 100 * pc::kMillisecond);
    ASSERT_TRUE(sound.inputOpen());
    rig.machine().runFor(2 * pc::kSecond);
    stopRecording();
    sound.pump();
    ASSERT_FALSE(sound.inputOpen());

    const pc::Nanoseconds before = rig.machine().now();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) {
        sound.pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(rig.machine().now() - before, 100 * pc::kMillisecond)
        << "the machine stood still after the recording";
    EXPECT_LT(sound.outputPacer().ahead(), pc::kSecond)
        << "the output is paced from where it stood before the recording";
    EXPECT_EQ(sound.outputPacer().resyncs(), 0u);
}

// Against a stand-in server on the test's clock: a server that is not there at start-up is
// taken up by itself once it appears, so the next Play is heard; and a recording that stops
// first runs the machine over what the input still owes for the time up to the Stop.
TEST_F(HostSoundTest, AServerThatAppearsLaterIsTakenUpAndAStopKeepsWhatTheInputOwed) {
    using namespace std::chrono_literals;
    audio_test::FakeClock clock;
    audio_test::FakeServer outputServer(22050);
    audio_test::FakeServer inputServer(22050);
    outputServer.die();
    app::HostSound::Config config;
    config.output = outputServer.config(clock);
    config.output.keepTrying = true;
    config.input = inputServer.config(clock);
    app::HostSound sound(
        rig.machine(), rig.card(), rig.context(),
        [&](const std::string& line) { notes.push_back(line); }, config);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "no sound output device (PulseAudio: no server); playing to no device in "
                        "real time until a sound server appears");

    outputServer.comeBack();
    for (int i = 0; i < 1000 && outputServer.opened() == 0; ++i) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);
    for (int i = 0; i < 100 && notes.size() < 2; ++i) {
        clock.advance(10ms);
        outputServer.pull(220);
        sound.pump();
    }
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[1], "sound output now on Fake: Test Device, 22050 Hz");
    EXPECT_EQ(sound.output().description(), "Fake: Test Device, 22050 Hz");

    // A recording from an input that delivers 100 ms at a time, after the fact.
    startRecording();
    sound.pump();
    ASSERT_TRUE(sound.inputOpen());
    const std::vector<float> tenth(2205, 0.5f);
    for (int piece = 0; piece < 10; ++piece) {
        for (int step = 0; step < 10; ++step) {
            clock.advance(10ms);
            sound.pump();
        }
        inputServer.deliver(tenth.data(), unsigned(tenth.size()));
    }
    clock.advance(50ms); // the Stop comes halfway through a piece
    sound.pump();
    const pc::Nanoseconds before = rig.machine().now();
    inputServer.deliver(tenth.data(), unsigned(tenth.size())); // what it owed arrives
    sound.catchUpInput();
    EXPECT_GE(rig.machine().now(), before + 50 * pc::kMillisecond)
        << "the machine ran over what the input owed for the time up to the Stop";
    stopRecording();
    sound.pump();
    EXPECT_FALSE(sound.inputOpen());
    // 1.05 s of the clock from the recording's start (the card's rate rounds, its chunks stop
    // where the Stop came).
    const uint32_t samples = app::appState.imageLength - voice::kFramingSize;
    EXPECT_NEAR(double(samples), 1.05 * 8000, 80.0);
    EXPECT_EQ(notes.size(), 2u) << "nothing more to say";
}

TEST(HostSound, AMachineWithoutACardIsPacedAndNothingIsSaid) {
    ProgramRig bare("none");
    std::vector<std::string> notes;
    app::HostSound sound(
        bare.machine(), nullptr, bare.context(),
        [&](const std::string& line) { notes.push_back(line); }, noDevices());
    const pc::Nanoseconds before = bare.machine().now();
    for (int i = 0; i < 10; ++i) {
        sound.pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(bare.machine().now(), before);
    EXPECT_TRUE(notes.empty());
}

} // namespace
