#include "settings/hardware_settings.h"

#include "platform/win/messagebox.h"
#include "platform/win/profile.h"
#include "platform/win/user/user.h"
#include "platform/win/wsprintf.h"
#include "program/captions.h"
#include "program/card_settings.h"
#include "program/program.h"
#include "program/sound_system.h"

#include <string>

namespace settings {

namespace {

using namespace win;

// The name the command asks for; the platform matches template names without regard to case.
constexpr char kTemplateName[] = "SettingsBox";

// The line and port in effect when the dialog opened, which Cancel puts back.
struct HeldSettings {
    uint8_t irqLine = 0;
    uint16_t basePort = 0;
};
HeldSettings heldAtOpening;

BOOL chooseIrq(HWND dialog, int id) {
    app::driverContext().irqLine = kIrqChoices[size_t(id - kFirstIrqButton)];
    CheckRadioButton(dialog, kFirstIrqButton, kLastIrqButton, id);
    app::appState.hardwareChanged = 1;
    return TRUE;
}

// The port is computed from the id: button 23 gives 0x210 + 3 * 0x10 = 0x240.
BOOL choosePort(HWND dialog, int id) {
    app::driverContext().basePort = portOfButton(id);
    CheckRadioButton(dialog, kFirstPortButton, kLastPortButton, id);
    app::appState.hardwareChanged = 1;
    return TRUE;
}

// The start-up obtained the DOS-memory blocks the driver needs; without them Initialise must
// not run.
bool hasDosMemory() {
    const driver::DriverContext& c = app::driverContext();
    return c.transferSelector != 0 && c.probeSelector != 0;
}

// Re-initialises the card with the choice; closes the dialog only when the card answered.
BOOL initialiseWithChoice(HWND dialog, int) {
    if (!hasDosMemory()) {
        MessageBox(app::appState.mainWindow, app::kNoDosMemory, app::kErrorCaption, MB_ICONHAND);
        return FALSE;
    }
    // Before a first success the driver refuses Terminate, which changes nothing then.
    app::callDriver(driver::DriverFunction::Terminate);
    driver::DriverContext& c = app::driverContext();
    c.probeSeed = driver::kProbeStartValue;
    c.initialised = 0;
    const uint16_t result = app::callDriver(driver::DriverFunction::Initialise);
    app::reportInitialiseFailure(result);
    if (result != driver::kResultOk) return FALSE;
    EndDialog(dialog, 1);
    return TRUE;
}

// hardwareChanged may still be set after this, but the result 0 makes onHardwareSettings return
// before it looks at that flag.
BOOL cancel(HWND dialog, int) {
    driver::DriverContext& c = app::driverContext();
    c.irqLine = heldAtOpening.irqLine;
    c.basePort = heldAtOpening.basePort;
    EndDialog(dialog, 0);
    return TRUE;
}

BOOL initDialog(HWND dialog) {
    app::appState.hardwareChanged = 0;
    const uint16_t version = app::callDriver(driver::DriverFunction::GetVersion);
    // The longest text, "255.255", fills the 8 bytes exactly with its terminator. The high byte
    // comes first, so 0x0102 shows as "1.2".
    char text[8];
    wsprintf(text, "%u.%u", HIBYTE(version), LOBYTE(version));
    SetDlgItemText(dialog, kDriverVersionText, text);

    const driver::DriverContext& c = app::driverContext();
    // Taken while the dialog opens, before a click on a button can overwrite the context.
    heldAtOpening = HeldSettings{c.irqLine, c.basePort};
    // An id of 0 lies outside both ranges, so a setting no button stands for checks none.
    CheckRadioButton(dialog, kFirstIrqButton, kLastIrqButton, irqButtonFor(c.irqLine));
    CheckRadioButton(dialog, kFirstPortButton, kLastPortButton, portButtonFor(c.basePort));
    return TRUE;
}

// Commands 1 to 25, by control id; an empty entry answers FALSE.
using ControlHandler = BOOL (*)(HWND dialog, int id);

// Built at compile time with one entry for each id from 0 to 25. Ids without a handler, such as
// the version text's 5, stay null, which the dialog procedure tests for.
constexpr std::array<ControlHandler, kLastPortButton + 1> makeCommandTable() {
    std::array<ControlHandler, kLastPortButton + 1> table{};
    table[kHardwareOk] = initialiseWithChoice;
    table[kHardwareCancel] = cancel;
    for (int id = kFirstIrqButton; id <= kLastIrqButton; ++id) table[size_t(id)] = chooseIrq;
    for (int id = kFirstPortButton; id <= kLastPortButton; ++id) table[size_t(id)] = choosePort;
    return table;
}
constexpr std::array<ControlHandler, kLastPortButton + 1> kCommandTable = makeCommandTable();

void reportUnsaved() {
    const std::string text = "Settings not saved! " + profilePath() + " cannot be written.";
    MessageBox(app::appState.mainWindow, text.c_str(), app::kErrorCaption, MB_ICONHAND);
}

} // namespace

int irqButtonFor(uint8_t irqLine) {
    for (size_t i = 0; i < kIrqChoices.size(); ++i)
        if (kIrqChoices[i] == irqLine) return kFirstIrqButton + int(i);
    return 0;
}

// Searches with portOfButton instead of inverting its formula, so the two cannot drift apart.
// 0x220 gives button 21.
int portButtonFor(uint16_t basePort) {
    for (int id = kFirstPortButton; id <= kLastPortButton; ++id)
        if (portOfButton(id) == basePort) return id;
    return 0;
}

bool saveCardSettings() {
    const driver::DriverContext& c = app::driverContext();
    const bool saved = app::writeCardSettings({c.irqLine, c.basePort});
    if (!saved) reportUnsaved();
    return saved;
}

void onHardwareSettings(HWND, LPARAM) {
    app::AppState& a = app::appState;
    SendMessage(a.mainWindow, WM_COMMAND, app::kCmdStop, 0);
    const DLGPROC proc = MakeProcInstance(HARDSETTINGSDLGPROC, a.instanceHandle);
    a.cancelled = 0;
    const int result = DialogBox(a.instanceHandle, kTemplateName, a.mainWindow, proc);
    FreeProcInstance(proc);
    if (result == 0) {
        a.cancelled = 1;
        return;
    }
    if (a.hardwareChanged && MessageBox(a.mainWindow, "Save settings?", app::kProgramCaption,
                                        MB_YESNO | MB_ICONQUESTION) == IDYES)
        saveCardSettings();
}

BOOL HARDSETTINGSDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return initDialog(dialog);
    // The size test has to come before the lookup, since ids above 25 would index past the table.
    if (message != WM_COMMAND || wParam >= kCommandTable.size()) return FALSE;
    const ControlHandler handler = kCommandTable[wParam];
    return handler ? handler(dialog, int(wParam)) : FALSE;
}

} // namespace settings
