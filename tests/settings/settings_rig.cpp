/*
 * Drives modal dialogs from tests: runDialog() hooks a dialog template, has the caller open the
 * dialog and feeds it a list of steps, the first from the hook and the rest from a timer that
 * ticks in the dialog's message loop. The steps share one global runner, so one dialog is driven
 * at a time, and a step that closes it has to be the last. SettingsProgram supplies the main
 * window that commands run against and records the commands and scroll messages sent to it. Its
 * runCommand() joins the two and notes what was sent before the first step.
 */
#include "settings_rig.h"

#include "program/sound_system.h"
#include "resources/resources.h"
#include "settings/record_format.h"

#include <fstream>
#include <sstream>

namespace settingstest {

using namespace win;

namespace {

constexpr char kMainClass[] = "SettingsTestMain";
constexpr UINT kStepTimer = 0x57;

// The steps of the dialog that is open, and the next one to run.
struct StepRunner {
    HWND dialog = 0;
    std::vector<Step> steps;
    size_t next = 0;
    bool opened = false;
};
StepRunner runner;

void runNextStep(HWND dialog, UINT = 0, UINT = 0, DWORD = 0) {
    if (dialog != runner.dialog || !IsWindow(dialog)) return;
    // The steps are used up but the dialog is still there. Closing it by force turns what would be
    // an endless modal loop into a failed test.
    if (runner.next == runner.steps.size()) {
        ADD_FAILURE() << "the dialog is still open after the last step";
        EndDialog(dialog, kLeftOpen);
        return;
    }
    // A step may open a message box or a dialog of its own, whose loop would tick this timer.
    const Step step = runner.steps[runner.next++];
    KillTimer(dialog, kStepTimer);
    step(dialog);
    // A step that closed the dialog leaves no window to set a timer on. Otherwise the next tick
    // comes even after the last step, so that a dialog left open is noticed.
    if (IsWindow(dialog)) SetTimer(dialog, kStepTimer, 1, runNextStep);
}

} // namespace

void runDialog(const char* templateName, std::vector<Step> steps,
               const std::function<void()>& open) {
    runner = StepRunner{0, std::move(steps), 0, false};
    setDialogHook(templateName, [&](HWND dialog) {
        runner.dialog = dialog;
        runner.opened = true;
        runNextStep(dialog);
    });
    open();
    setDialogHook(templateName, nullptr);
    EXPECT_TRUE(runner.opened) << templateName << " did not open";
    // `next` counts the steps begun, so it equals the size when the last one closed the dialog; a
    // smaller value means that it closed too early.
    if (runner.opened && runner.next < runner.steps.size())
        ADD_FAILURE() << "the dialog closed after step " << runner.next << " of "
                      << runner.steps.size();
    runner = StepRunner{};
}

void click(HWND dialog, int id) {
    QWidget* widget = hostWidget(GetDlgItem(dialog, id));
    ASSERT_NE(widget, nullptr) << "no control " << id;
    QTest::mouseClick(widget, Qt::LeftButton);
}

void key(HWND dialog, int id, Qt::Key k) {
    QWidget* widget = hostWidget(GetDlgItem(dialog, id));
    ASSERT_NE(widget, nullptr) << "no control " << id;
    SetFocus(GetDlgItem(dialog, id));
    QTest::keyClick(widget, k);
}

Step clickOn(int id) {
    return [id](HWND dialog) { click(dialog, id); };
}

Step typeRate(std::string text) {
    return [text](HWND dialog) {
        // Emptied first and then typed key by key, so that the field's own limit applies: "123456"
        // leaves "12345".
        SetDlgItemText(dialog, settings::kRateField, "");
        const HWND field = GetDlgItem(dialog, settings::kRateField);
        SetFocus(field);
        QTest::keyClicks(hostWidget(field), QString::fromStdString(text));
    };
}

// Static, because the window procedure has no object to reach. Constructor and destructor both
// clear it, or one test's messages would show up in the next.
std::vector<Sent> SettingsProgram::sent_;

LRESULT SettingsProgram::mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND || message == WM_HSCROLL) sent_.push_back({message, wParam, lParam});
    return DefWindowProc(window, message, wParam, lParam);
}

SettingsProgram::SettingsProgram(const std::string& cardSetting) : ProgramRig(cardSetting) {
    ensureApplication();
    resources::registerResources();
    WNDCLASS wc;
    wc.lpfnWndProc = mainWindowProc;
    wc.hInstance = kInstance;
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.hbrBackground = GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = kMainClass;
    RegisterClass(&wc);
    mainWindow = CreateWindow(kMainClass, "Parvane", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, 0, 0,
                              kInstance, nullptr);
    ShowWindow(mainWindow, SW_SHOWNORMAL);
    UpdateWindow(mainWindow);
    pumpMessages();
    app::appState.mainWindow = mainWindow;
    app::appState.instanceHandle = kInstance;
    sent_.clear();
}

SettingsProgram::~SettingsProgram() {
    clearDialogHooks();
    resetUser();
    sent_.clear();
}

void SettingsProgram::startSoundSystem(uint8_t irqLine, uint16_t basePort) {
    // to_string() takes the uint8_t as an int, so 5 gives "5"; ports come out in decimal, 0x220 as
    // 544.
    writeWinIni("[Parvane]\nIRQ=" + std::to_string(irqLine) +
                "\nIOAddr=" + std::to_string(basePort) + "\n");
    app::startSoundSystem();
}

void SettingsProgram::runCommand(const char* templateName, std::vector<Step> steps,
                                 app::CommandHandler command) {
    std::vector<Step> recorded = std::move(steps);
    if (!recorded.empty()) {
        const Step first = recorded.front();
        recorded.front() = [this, first](HWND dialog) {
            sentBeforeDialog = sent_;
            first(dialog);
        };
    }
    runDialog(templateName, std::move(recorded), [&] { command(mainWindow, 0); });
}

std::optional<std::string> SettingsProgram::winIniText() const {
    std::ifstream in(winIniPath(), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

unsigned SettingsProgram::resetsAt(uint16_t basePort) {
    unsigned resets = 0;
    // A reset is a write of 1 to the port 6 above the base, 0x226 for 0x220. Events count from
    // when the recorder was set to keep them.
    for (const pc::BusEvent& e : machine().recorder().events())
        if (e.kind == pc::BusEvent::Kind::Out && e.port == basePort + 6 && e.value == 1) ++resets;
    return resets;
}

std::vector<std::string> SettingsProgram::boxTexts() {
    std::vector<std::string> texts;
    for (const MessageBoxRecord& box : boxes().boxes()) texts.push_back(box.text);
    return texts;
}

} // namespace settingstest
