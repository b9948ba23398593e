// The real device path against a PulseAudio test server (scripts/pulse.sh starts one for the test
// run and names its null sink in PARVANE_PULSE_SINK): what the card plays to a null sink is read
// back from the sink's monitor, and what is played into the sink is recorded through the monitor.
// Without a server these tests skip; the failure to find a device is tested with a server that is
// not there.
#include "fake_frames.h"
#include "platform/audio/device.h"
#include "platform/audio/device_sink.h"
#include "platform/audio/device_source.h"
#include "platform/audio/host_stream.h"
#include "platform/audio/pacer.h"
#include "platform/pc/machine.h"
#include "process_util.h"
#include "signal_util.h"
#include "tone_card.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

// The PulseAudio client library keeps a few small blocks for the life of the process when RtAudio
// probes the server's devices; they are not ours to free.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libpulse.so\n";
}
// Under ThreadSanitizer the client library's own threads and locks (not instrumented) look racy.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libpulse\n";
}

namespace {

using audio::Device;
using audio::DeviceConfig;
using audio::Direction;
using audio::HostApi;
using pc::kMillisecond;

// Sets an environment variable for the scope, as it was before afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Standard error of this process goes to a file for the scope; text() says what came.
class CapturedStderr {
public:
    CapturedStderr() : saved_(dup(2)) {
        std::fflush(stderr);
        const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
    }
    ~CapturedStderr() { restore(); }
    std::string text() {
        restore();
        std::ifstream in(path_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    audio_test::ScratchDir dir_;
    std::string path_ = (dir_ / "stderr").string();
    int saved_;
};

// With no server to talk to (and ALSA routed to it, as on a desktop without a card), opening
// fails with one line that names each API and why, and nothing lands on standard error.
TEST(Device, NoDeviceIsOneQuietLine) {
    ScopedEnv server("PULSE_SERVER", "unix:/nonexistent/parvane-no-server");
    for (Direction direction : {Direction::Output, Direction::Input}) {
        CapturedStderr err;
        DeviceConfig config;
        config.apis = {HostApi::PulseAudio};
        const auto opened = Device::open(direction, config);
        ASSERT_FALSE(opened);
        const std::string expected = direction == Direction::Output
                                         ? "no sound output device (PulseAudio: "
                                         : "no sound input device (PulseAudio: ";
        EXPECT_EQ(opened.error.rfind(expected, 0), 0u) << opened.error;
        EXPECT_EQ(opened.error.find('\n'), std::string::npos);
        // ALSA as well: on a machine with a real card it may open; either way it stays quiet.
        config.apis = {HostApi::PulseAudio, HostApi::Alsa};
        const auto withAlsa = Device::open(direction, config);
        if (!withAlsa) {
            EXPECT_NE(withAlsa.error.find("; ALSA: "), std::string::npos) << withAlsa.error;
        }
        EXPECT_EQ(err.text(), "");
    }
}

// A server that takes the connection and then never answers: open() gives up after its few
// seconds with a line that says so, instead of waiting for ever.
TEST(Device, ServerThatNeverAnswersIsGivenUpOn) {
    audio_test::ScratchDir dir;
    const std::string path = (dir / "silent-server").string();
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 4), 0); // connections wait in the backlog, never accepted
    ScopedEnv server("PULSE_SERVER", ("unix:" + path).c_str());
    DeviceConfig config;
    config.apis = {HostApi::PulseAudio};
    const auto opened = Device::open(Direction::Output, config);
    close(listener);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error, "no sound output device (PulseAudio: the server does not answer)");
}

// Without a device the host's stream is the null device: the note says why, the card's samples go
// nowhere, recording gives silence, and the pacer follows the wall clock.
TEST(HostStream, FallsBackToTheNullDeviceWithANote) {
    ScopedEnv server("PULSE_SERVER", "unix:/nonexistent/parvane-no-server");
    DeviceConfig config;
    config.apis = {HostApi::PulseAudio};
    for (Direction direction : {Direction::Output, Direction::Input}) {
        audio::HostStream stream = audio::HostStream::open(direction, config);
        EXPECT_FALSE(stream.hasDevice());
        EXPECT_EQ(stream.note().rfind("no sound ", 0), 0u) << stream.note();
        EXPECT_EQ(stream.description(), "no device");
        EXPECT_EQ(stream.paced().direction(), direction);
        const std::vector<uint8_t> tone = audio_test::sine8(440, 8000, 80);
        stream.sink().write(tone.data(), tone.size(), 8000, 0);
        std::vector<uint8_t> got(80, 0);
        stream.source().read(got.data(), got.size(), 8000, 0);
        EXPECT_EQ(got, std::vector<uint8_t>(80, 0x80));
    }
}

// Each test plays to a null sink of its own on the test server, so that nothing else playing to
// the server's shared sink is heard in its monitor; a quiet stream keeps the new sink awake.
class PulseDevice : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("PARVANE_PULSE_SINK") == nullptr)
            GTEST_SKIP() << "no PulseAudio test server (scripts/pulse.sh starts one)";
        int status = -1;
        audio_test::runCapture("pactl info >/dev/null", &status);
        if (status != 0) GTEST_SKIP() << "the PulseAudio test server does not answer";
        sink_ = "parvane_test_" + std::to_string(getpid());
        module_ = audio_test::trimmed(
            audio_test::runCapture("pactl load-module module-null-sink sink_name=" + sink_ +
                                   " sink_properties=device.description=" + sink_));
        ASSERT_FALSE(module_.empty()) << "cannot make a null sink";
        keepAlive_ = std::make_unique<audio_test::Background>(
            std::vector<std::string>{"pacat", "--device=" + sink_, "--latency-msec=20",
                                     "/dev/zero"},
            "/dev/null");
        for (int i = 0; i < 100 && audio_test::runCapture("pactl list short sinks | grep -w " +
                                                          sink_ + " | grep RUNNING")
                                       .empty();
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        monitor_ = sink_ + ".monitor";
        config_.rateHz = 44100; // the null sink's own rate: PulseAudio passes our frames through
        config_.apis = {HostApi::PulseAudio};
        config_.name = sink_; // the sink for output, its monitor for input
    }
    void TearDown() override {
        keepAlive_.reset();
        if (!module_.empty()) audio_test::runCapture("pactl unload-module " + module_);
    }

    // Starts parec on the sink's monitor and waits until frames flow.
    std::unique_ptr<audio_test::Background> startCapture(const std::filesystem::path& file) {
        auto capture = std::make_unique<audio_test::Background>(
            std::vector<std::string>{"parec", "--device=" + monitor_, "--rate=44100",
                                     "--channels=1", "--format=float32le", "--latency-msec=20",
                                     "--raw"},
            file);
        for (int i = 0; i < 300 && std::filesystem::file_size(file) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return capture;
    }

    static std::vector<float> readFloats(const std::filesystem::path& file) {
        const std::vector<uint8_t> bytes = audio_test::readBytes(file);
        std::vector<float> frames(bytes.size() / sizeof(float));
        std::memcpy(frames.data(), bytes.data(), frames.size() * sizeof(float));
        return frames;
    }

    // Pumps the pacer as a tool's loop does until the machine reaches `until`.
    static void run(audio::Pacer& pacer, pc::Machine& machine, pc::Nanoseconds until) {
        while (machine.now() < until) {
            const auto wait = pacer.pump();
            std::this_thread::sleep_for(
                std::min<std::chrono::nanoseconds>(wait, std::chrono::milliseconds(10)));
        }
    }

    std::string sink_;
    std::string module_;
    std::unique_ptr<audio_test::Background> keepAlive_;
    std::string monitor_;
    DeviceConfig config_;
    audio_test::ScratchDir dir_;
};

// The card plays a 440 Hz tone: a second at 22050 Hz, half a second at 11025 Hz, 30 ms idle,
// half a second at 22050 Hz, in 2048-sample chunks. The sink's monitor hears it at the pitch
// played, without a gap at any chunk boundary, and in the shape a perfect device would give it.
TEST_F(PulseDevice, SinkMonitorHearsWhatTheCardPlayed) {
    const std::vector<audio_test::ToneCard::Block> blocks{
        {22050, 22050, 0}, {11025, 5512, 30 * kMillisecond}, {22050, 11025, 0}};
    const pc::Nanoseconds start = 20 * kMillisecond;

    // What a perfect device on the same timeline would get.
    audio_test::FrameRecorder perfect(44100);
    {
        pc::Machine machine;
        audio::ResamplingSink sink(perfect, audio::Placement::OnTimeline);
        sink.anchor(0, 0);
        audio_test::ToneCard card(sink, 440.0, blocks, start);
        machine.addTimedDevice(card);
        machine.runUntil(card.end() + 50 * kMillisecond);
        sink.advanceTo(machine.now());
    }

    const auto file = dir_ / "monitor.raw";
    auto capture = startCapture(file);
    auto opened = audio::DeviceSink::open(config_);
    ASSERT_TRUE(opened) << opened.error;
    audio::DeviceSink& sink = *opened.value;
    EXPECT_EQ(sink.device().rateHz(), 44100u);
    pc::Machine machine;
    audio_test::ToneCard card(sink, 440.0, blocks, start);
    machine.addTimedDevice(card);
    audio::Pacer pacer(machine, &sink, {.lead = 80 * kMillisecond});
    pacer.start();
    run(pacer, machine, card.end() + 100 * kMillisecond);
    while (!pacer.reached(machine.now())) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // PulseAudio's own buffer
    capture->stop();
    const uint64_t held = sink.device().framesHeld();
    opened.value.reset();

    const std::vector<float> heard = readFloats(file);
    ASSERT_GT(heard.size(), 44100u * 2);
    size_t onset = 0;
    while (onset < heard.size() && std::fabs(heard[onset]) < 0.2f) ++onset;
    ASSERT_LT(onset + 2 * 44100, heard.size()) << "the tone never came";

    // The perfect picture's tone starts at its first loud frame too; line the two up there and
    // compare a stretch of each block.
    size_t perfectOnset = 0;
    while (std::fabs(perfect.frames_[perfectOnset]) < 0.2f) ++perfectOnset;
    struct Stretch {
        const char* what;
        size_t from, length;
    };
    const size_t rate = 44100;
    for (const Stretch s : {Stretch{"22050 Hz block", rate / 10, rate / 2},
                            Stretch{"11025 Hz block", rate + rate / 20, rate / 3},
                            Stretch{"after the idle", rate * 3 / 2 + rate / 10, rate / 3}}) {
        const std::vector<float> ref(perfect.frames_.begin() + ptrdiff_t(perfectOnset + s.from),
                                     perfect.frames_.begin() +
                                         ptrdiff_t(perfectOnset + s.from + s.length));
        const size_t around = onset + s.from - std::min<size_t>(onset + s.from, 400);
        const std::vector<float> hay(
            heard.begin() + ptrdiff_t(around),
            heard.begin() + ptrdiff_t(std::min(heard.size(), around + s.length + 800)));
        double score = 0;
        audio_test::bestOffset(hay, ref, 800, score);
        EXPECT_GT(score, 0.98) << s.what << " (device held " << held << " frames)";
        EXPECT_NEAR(audio_test::frequencyOf(hay.data() + 400, s.length, 44100), 440.0, 1.0)
            << s.what;
    }
    // No chunk boundary left a hole: every 10 ms of the tone has the tone's level.
    std::vector<size_t> quiet;
    const size_t idleFrom = onset + rate * 3 / 2, idleTo = idleFrom + 30 * rate / 1000;
    for (size_t i = onset + 100; i + 441 < onset + 2 * rate - 200; i += 441) {
        if (i + 441 > idleFrom - 200 && i < idleTo + 200) continue;
        if (audio_test::acRms(heard.data() + i, 441) < 0.4) quiet.push_back(i - onset);
    }
    EXPECT_EQ(quiet, std::vector<size_t>{}) << "device held " << held << " frames";
}

// The device is opened on the sink asked for by name, and says so by the sink's description.
TEST_F(PulseDevice, OpensTheNamedSinkAndItsMonitor) {
    for (Direction direction : {Direction::Output, Direction::Input}) {
        const auto opened = Device::open(direction, config_);
        ASSERT_TRUE(opened) << opened.error;
        const std::string expected = direction == Direction::Output
                                         ? "PulseAudio: " + sink_ + ", 44100 Hz"
                                         : "PulseAudio: Monitor of " + sink_ + ", 44100 Hz";
        EXPECT_EQ(opened.value->description(), expected);
    }
}

// The server kills the stream in the middle of a play (as it does when its sink goes away): the
// error is counted, and the device's time runs on with the wall clock, so the pacer still takes
// the machine to the end of its run instead of waiting for a device that will never take more.
TEST_F(PulseDevice, StreamKilledMidPlayStillLetsTheRunEnd) {
    if (!audio_test::haveProgram("pacmd")) GTEST_SKIP() << "needs pacmd";
    auto opened = audio::DeviceSink::open(config_);
    ASSERT_TRUE(opened) << opened.error;
    audio::DeviceSink& sink = *opened.value;
    pc::Machine machine;
    audio_test::ToneCard card(sink, 440.0, {{22050, 22050, 0}}, 0);
    machine.addTimedDevice(card);
    audio::Pacer pacer(machine, &sink, {.lead = 80 * kMillisecond});
    pacer.start();
    run(pacer, machine, 200 * kMillisecond);
    ASSERT_EQ(sink.device().streamErrors(), 0u);

    // Our own stream on the test's sink: the one whose client is this process.
    const std::string index = audio_test::trimmed(
        audio_test::runCapture("pactl list sink-inputs | awk '/^Sink Input #/{i=substr($3,2)} "
                               "/application.process.id = \"" +
                               std::to_string(getpid()) + "\"/{print i}'"));
    ASSERT_FALSE(index.empty()) << "cannot find our stream on the server";
    int status = -1;
    audio_test::runCapture("pacmd kill-sink-input " + index, &status);
    ASSERT_EQ(status, 0);

    // Bounded by the wall clock: without the fallback this loop would wait for ever.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    const pc::Nanoseconds until = card.end() + 100 * kMillisecond;
    while (machine.now() < until && std::chrono::steady_clock::now() < giveUp) {
        const auto wait = pacer.pump();
        std::this_thread::sleep_for(
            std::min<std::chrono::nanoseconds>(wait, std::chrono::milliseconds(10)));
    }
    EXPECT_GE(machine.now(), until);
    EXPECT_GT(sink.device().streamErrors(), 0u);
}

TEST_F(PulseDevice, NamedDeviceThatIsNotThereIsSaidSo) {
    config_.name = "parvane-no-such-device";
    const auto opened = Device::open(Direction::Output, config_);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error,
              "no sound output device (PulseAudio: no device named parvane-no-such-device)");
}

// The ADC's stand-in: reads from a SampleSource at its rate, in chunks, as emulated time passes.
class ToneRecorder : public pc::TimedDevice {
public:
    ToneRecorder(card::SampleSource& source, uint32_t rateHz, pc::Nanoseconds start)
        : source_(source), rateHz_(rateHz), next_(start) {}
    void catchUp(pc::Nanoseconds now) override {
        const pc::Nanoseconds period = pc::kSecond / rateHz_;
        if (now <= next_) return;
        const size_t due = size_t((now - next_) / period);
        if (due == 0) return;
        const size_t at = recorded.size();
        recorded.resize(at + due);
        source_.read(recorded.data() + at, due, rateHz_, next_);
        next_ += pc::Nanoseconds(due) * period;
    }
    pc::Nanoseconds nextEvent() const override { return pc::kNever; }
    std::vector<uint8_t> recorded;

private:
    card::SampleSource& source_;
    uint32_t rateHz_;
    pc::Nanoseconds next_;
};

// A 1 kHz tone played into the sink by paplay is recorded by the card at 11025 Hz through the
// monitor: its pitch kept, and no hole in it.
TEST_F(PulseDevice, SourceRecordsWhatTheMonitorHears) {
    if (!audio_test::haveProgram("sox") || !audio_test::haveProgram("paplay"))
        GTEST_SKIP() << "needs sox and paplay";
    const auto tone = dir_ / "tone.wav";
    ASSERT_EQ(std::system(("sox -n -r 44100 -c 1 -b 16 '" + tone.string() +
                           "' synth 1.5 sine 1000 vol 0.5 2>/dev/null")
                              .c_str()),
              0);

    auto opened = audio::DeviceSource::open(config_);
    ASSERT_TRUE(opened) << opened.error;
    // A new null sink's monitor stalls its first stream for a second or two; the card would
    // record silence over that, in real time, so the recording starts once frames flow.
    for (int i = 0; i < 500 && opened.value->device().framesDone() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pc::Machine machine;
    ToneRecorder adc(*opened.value, 11025, 0);
    machine.addTimedDevice(adc);
    audio::Pacer pacer(machine, opened.value.get(), {.lead = 80 * kMillisecond});
    pacer.start();
    run(pacer, machine, 300 * kMillisecond);
    {
        audio_test::Background player({"paplay", "--device=" + sink_, tone.string()},
                                      dir_ / "paplay.out");
        run(pacer, machine, 2300 * kMillisecond);
    }
    const std::vector<float> got = audio_test::toFloats(adc.recorded);
    size_t onset = 0;
    while (onset < got.size() && std::fabs(got[onset]) < 0.2f) ++onset;
    ASSERT_LT(onset + 11025, got.size()) << "the tone never came";
    const size_t from = onset + 500, length = 11025;
    EXPECT_NEAR(audio_test::frequencyOf(got.data() + from, length, 11025), 1000.0, 2.0);
    std::vector<size_t> quiet;
    for (size_t i = from; i + 110 < from + length; i += 110)
        if (audio_test::acRms(got.data() + i, 110) < 0.25) quiet.push_back(i - onset);
    EXPECT_EQ(quiet, std::vector<size_t>{}) << "missing " << opened.value->counts().samplesMissing;
}

} // namespace
