#include "app/startup.h"

#include "app/host_sound.h"
#include "app/win_main.h"
#include "platform/card/card_config.h"
#include "platform/card/card_slot.h"
#include "platform/win/instance_lock.h"
#include "platform/win/kernel.h"
#include "platform/win/user/user.h"
#include "program/program.h"
#include "resources/resources.h"
#include "voice/voice_buffer.h"

#include <QCoreApplication>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace app {

namespace {

// How often the machine is run while messages are awaited: a third of the pacer's lead, so that
// two late pumps in a row still find sound queued.
constexpr int kIdleIntervalMs = 20;
constexpr win::HINSTANCE kInstance = 1;

void note(const std::string& line) {
    std::fprintf(stderr, "parvane: %s\n", line.c_str());
}

// `file` as a path from the root, so that a copy with another working directory finds it too.
std::string wholePath(std::string_view file) {
    std::error_code ec;
    const std::filesystem::path whole = std::filesystem::absolute(file, ec);
    return ec ? std::string(file) : whole.lexically_normal().string();
}

} // namespace

int runParvane(const StartupHooks& hooks, std::string_view file) {
    const card::CardConfigResult cardSetting = card::loadCardConfig();
    if (!cardSetting.error.empty()) note(cardSetting.error);

    win::KernelConfig kernelConfig;
    kernelConfig.heapSize = voice::kProgramHeapSize;
    pc::Machine machine(win::machineConfig(kernelConfig));
    win::ScopedKernel kernel(machine, kernelConfig);
    const std::unique_ptr<card::AttachedCard> card = card::attachCard(machine, cardSetting.config);
    driver::VoiceDriver voiceDriver(machine);
    bindVoiceDriver(&voiceDriver);
    const win::InstanceLock instanceLock;

    win::ensureApplication();
    QCoreApplication::setApplicationName(kModuleName);

    // A later copy hands its file to the running one, which opens it and comes to the front; the
    // later copy then ends. Without a file the running copy only comes to the front, and this one
    // goes on to WinMain, which says that one copy runs at a time.
    // A file that the running copy did not take was not opened anywhere: the one-copy message
    // follows as without a file, and the copy ends with 1, not with WinMain's 0.
    const std::string wholeFile = file.empty() ? std::string() : wholePath(file);
    bool fileNotTaken = false;
    if (!instanceLock.isFirst()) {
        const win::HandOverResult handed = win::handOver(instanceLock.channelPath(), wholeFile);
        if (!file.empty()) {
            if (handed == win::HandOverResult::Taken) return 0;
            note("the running copy did not take " + std::string(file));
            fileNotTaken = true;
        }
    }

    win::QtMessageBoxPresenter presenter;
    win::setMessageBoxPresenter(&presenter);

    std::optional<HostSound> sound;
    sound.emplace(machine, card ? &card->card() : nullptr, voiceDriver.context(), note);
    if (hooks.whenSoundOpen) hooks.whenSoundOpen(*sound);
    setDriverCallHook([&](driver::DriverFunction function) {
        if (function == driver::DriverFunction::Stop) sound->catchUpInput();
    });
    bool reachedRunning = false;
    std::optional<win::HandOverServer> handOverServer;
    win::setIdleHook(
        [&] {
            sound->pump();
            if (!reachedRunning && appState.mainWindow != 0) {
                reachedRunning = true;
                if (instanceLock.isFirst()) {
                    handOverServer.emplace();
                    if (!handOverServer->listen(instanceLock.channelPath(), appState.mainWindow))
                        note("later copies cannot hand files over: no channel at " +
                             instanceLock.channelPath());
                }
                if (hooks.whenRunning) hooks.whenRunning();
            }
        },
        kIdleIntervalMs);

    resources::registerResources();
    // The command line is the file to open, whole, as the platform hands a program its file.
    std::vector<char> commandLine(wholeFile.begin(), wholeFile.end());
    commandLine.push_back('\0');
    const int exitCode =
        WinMain(kInstance, instanceLock.previousInstance(), commandLine.data(), win::SW_SHOWNORMAL);

    win::setIdleHook(nullptr);
    handOverServer.reset();
    setDriverCallHook(nullptr);
    sound.reset();
    win::setMessageBoxPresenter(nullptr);
    bindVoiceDriver(nullptr);
    return fileNotTaken && exitCode == 0 ? 1 : exitCode;
}

} // namespace app
