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
#include <memory>
#include <optional>

namespace app {

namespace {

// How often the machine is run while messages are awaited: a third of the pacer's lead, so that
// two late pumps in a row still find sound queued.
constexpr int kIdleIntervalMs = 20;
constexpr win::HINSTANCE kInstance = 1;

void note(const std::string& line) {
    std::fprintf(stderr, "parvane: %s\n", line.c_str());
}

} // namespace

int runParvane(const StartupHooks& hooks) {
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
    win::QtMessageBoxPresenter presenter;
    win::setMessageBoxPresenter(&presenter);

    std::optional<HostSound> sound;
    sound.emplace(machine, card ? &card->card() : nullptr, voiceDriver.context(), note);
    if (hooks.whenSoundOpen) hooks.whenSoundOpen(*sound);
    bool reachedRunning = false;
    win::setIdleHook(
        [&] {
            sound->pump();
            if (!reachedRunning && appState.mainWindow != 0) {
                reachedRunning = true;
                if (hooks.whenRunning) hooks.whenRunning();
            }
        },
        kIdleIntervalMs);

    resources::registerResources();
    const int exitCode =
        WinMain(kInstance, instanceLock.previousInstance(), nullptr, win::SW_SHOWNORMAL);

    win::setIdleHook(nullptr);
    sound.reset();
    win::setMessageBoxPresenter(nullptr);
    bindVoiceDriver(nullptr);
    return exitCode;
}

} // namespace app
