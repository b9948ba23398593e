// parvane-voc on the host's sound device, against the test run's PulseAudio server with a null
// sink (scripts/pulse.sh starts one and names it in PARVANE_PULSE_SINK); without it these skip.
// They share the one sink with every other test of the device, so they run alone.
#include "tool_runner.h"

#include <gtest/gtest.h>

namespace {

using namespace tooltest;

// With the test run's PulseAudio server (scripts/pulse.sh names its null sink in
// PARVANE_PULSE_SINK), the sink's monitor hears what a render of the same file gives: the tone
// at its pitch, for as long as the render lasts.
TEST_F(VocCli, PlayReachesTheHostDeviceAsTheRenderSaysItShould) {
    const char* sinkName = std::getenv("PARVANE_PULSE_SINK");
    if (sinkName == nullptr || std::system("pactl info >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no PulseAudio test server (scripts/pulse.sh starts one)";
    std::vector<uint8_t> tone(11111);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] =
            uint8_t(128 + std::lround(100 * std::sin(2 * M_PI * 440.0 * double(i) / 11111.0)));
    write("tone.voc", VocBuilder().voice(166, 0, tone).terminator().bytes());
    ASSERT_EQ(run("render tone.voc tone.u8").status, 0);
    ASSERT_EQ(read("tone.u8"), tone);

    const std::string capture = path("monitor.raw");
    const std::string parec =
        "parec --device=" + std::string(sinkName) +
        ".monitor --rate=44100 --channels=1 --format=float32le --latency-msec=20 --raw > '" +
        capture + "' 2>/dev/null & echo $! > '" + path("parec.pid") + "'";
    ASSERT_EQ(std::system(parec.c_str()), 0);
    for (int i = 0; i < 300 && (!fs::exists(capture) || fs::file_size(capture) == 0); ++i)
        ::usleep(10000);
    const Ran r = run("play tone.voc");
    ::usleep(300000); // the server's own buffer
    std::ifstream pidFile(path("parec.pid"));
    int pid = 0;
    pidFile >> pid;
    if (pid > 0) ::kill(pid, SIGTERM);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    const std::vector<uint8_t> bytes = read("monitor.raw");
    std::vector<float> heard(bytes.size() / sizeof(float));
    std::memcpy(heard.data(), bytes.data(), heard.size() * sizeof(float));
    size_t onset = 0;
    while (onset < heard.size() && std::fabs(heard[onset]) < 0.3f) ++onset;
    size_t end = heard.size();
    while (end > onset && std::fabs(heard[end - 1]) < 0.3f) --end;
    ASSERT_LT(onset, heard.size()) << "the tone never came";
    EXPECT_NEAR(double(end - onset) / 44100.0, 1.0, 0.03);
    EXPECT_NEAR(frequencyOf(heard, onset + 2000, 30000, 44100.0), 440.0, 2.0);
}

// With the test server, the default input is the null sink's monitor: a tone played into the
// sink meanwhile is what the card records, at its pitch.
TEST_F(VocCli, RecordFromTheHostDeviceHearsWhatPlaysThere) {
    if (std::getenv("PARVANE_PULSE_SINK") == nullptr ||
        std::system("pactl info >/dev/null 2>&1") != 0 || !installed("paplay"))
        GTEST_SKIP() << "no PulseAudio test server (scripts/pulse.sh starts one)";
    std::vector<uint8_t> tone(8000 * 3);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = uint8_t(128 + std::lround(100 * std::sin(2 * M_PI * 500.0 * double(i) / 8000.0)));
    write("tone.voc", VocBuilder().voice(131, 0, tone).terminator().bytes());
    ASSERT_EQ(run("render tone.voc tone.wav").status, 0);
    const std::string paplay = "paplay '" + path("tone.wav") + "' >/dev/null 2>&1 & echo $! > '" +
                               path("paplay.pid") + "'";
    ASSERT_EQ(std::system(paplay.c_str()), 0);
    ::usleep(500000);
    const Ran r = run("record heard.voc --seconds 1.5");
    std::ifstream pidFile(path("paplay.pid"));
    int pid = 0;
    pidFile >> pid;
    if (pid > 0) ::kill(pid, SIGTERM);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> image = read("heard.voc");
    ASSERT_GT(image.size(), 33u + 8000);
    std::vector<float> heard;
    for (size_t i = 32; i + 1 < image.size(); ++i)
        heard.push_back((float(image[i]) - 128.0f) / 128.0f);
    EXPECT_NEAR(frequencyOf(heard, 1000, 8000, 8000.0), 500.0, 3.0);
}

} // namespace
