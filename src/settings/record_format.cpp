#include "settings/record_format.h"

#include "platform/win/c_runtime.h"
#include "platform/win/kernel.h"
#include "platform/win/user/user.h"
#include "program/program.h"
#include "voice/voc_format.h"
#include "voice/voice_buffer.h"

namespace settings {

namespace {

using namespace win;

constexpr char kTemplateName[] = "DATASETTINGS";

// The field holds at most 5 characters as typed, but the rate of a loaded file that the dialog
// opened with can be longer; 6 are read, with room for the terminator.
constexpr int kRateReadSize = 7;

// The pack code OK stores when the list has no selection, which happens when the dialog opened
// with a code no entry stands for.
constexpr uint8_t kUnselectedPacking = 0;

// The leading block of the data in memory, when it is a voice data block that OK may rewrite:
// held data, or a recording buffer whose block header the driver has written. Before Start a
// recording buffer's first block is still all zeros, and after it the Settings menu is greyed.
bool hasLeadingVoiceBlock(const app::AppState& a) {
    if (!a.hasVoiceData && !a.inRecordMode) return false;
    return voice::firstBlockIsVoiceData(a);
}

// Puts the time constant of `sampleRate` and the pack code into the leading voice block and
// lets the main window's scroll bar follow.
void rewriteLeadingBlock(app::AppState& a) {
    const uint8_t timeConstant = voice::timeConstantForRate(uint32_t(a.sampleRate));
    pc::Memory& memory = machine().memory();
    memory.write8(pc::hugeAdvance(a.firstBlock, voice::kTimeConstantOffset), timeConstant);
    memory.write8(pc::hugeAdvance(a.firstBlock, voice::kPackCodeOffset), a.packing);
    a.isSaved = 0;
    SendMessage(a.mainWindow, WM_HSCROLL, SB_THUMBPOSITION, MAKELONG(timeConstant, 0));
}

BOOL store(HWND dialog, LPARAM) {
    app::AppState& a = app::appState;
    const LRESULT selection = SendDlgItemMessage(dialog, kPackingList, CB_GETCURSEL, 0, 0);
    a.packing = selection == CB_ERR ? kUnselectedPacking : uint8_t(selection);
    char text[kRateReadSize] = {};
    GetDlgItemText(dialog, kRateField, text, kRateReadSize);
    a.sampleRate = recordRateOfField(text);
    if (hasLeadingVoiceBlock(a)) rewriteLeadingBlock(a);
    EndDialog(dialog, 1);
    return TRUE;
}

// OK is available only while the field holds something.
BOOL rateEdited(HWND dialog, LPARAM lParam) {
    if (HIWORD(DWORD(lParam)) != EN_CHANGE)
        return FALSE; // Escape arrives here with no notification
    const LRESULT length = SendMessage(HWND(LOWORD(DWORD(lParam))), WM_GETTEXTLENGTH, 0, 0);
    EnableWindow(GetDlgItem(dialog, kRecordOk), length != 0);
    app::appState.recordFormatChanged = 1;
    return FALSE;
}

BOOL packingChosen(HWND, LPARAM lParam) {
    if (HIWORD(DWORD(lParam)) == CBN_SELCHANGE) app::appState.recordFormatChanged = 1;
    return FALSE;
}

BOOL cancel(HWND dialog, LPARAM) {
    EndDialog(dialog, 0);
    return FALSE;
}

BOOL initDialog(HWND dialog) {
    const app::AppState& a = app::appState;
    SendDlgItemMessage(dialog, kRateField, EM_LIMITTEXT, kRateFieldLimit, 0);
    char text[16];
    win::ltoa(a.sampleRate, text, 10);
    SetDlgItemText(dialog, kRateField, text);
    for (const char* entry : kPackingEntries)
        SendDlgItemMessage(dialog, kPackingList, CB_ADDSTRING, 0, entry);
    SendDlgItemMessage(dialog, kPackingList, CB_SETCURSEL, a.packing, 0);
    // Setting the field's text counted as an edit; the dialog starts unchanged.
    app::appState.recordFormatChanged = 0;
    return TRUE;
}

// Commands 1 to 4, by control id.
using ControlHandler = BOOL (*)(HWND dialog, LPARAM lParam);
constexpr std::array<ControlHandler, kRecordCancel + 1> kCommandTable = {nullptr, store, rateEdited,
                                                                         packingChosen, cancel};

} // namespace

int32_t recordRateOfField(std::string_view text) {
    char read[kRateReadSize] = {};
    text.copy(read, kRateReadSize - 1);
    return clampRecordRate(win::atol(read));
}

void onDataFileSettings(HWND, LPARAM) {
    app::AppState& a = app::appState;
    const DLGPROC proc = MakeProcInstance(DATASETTINGSDLGPROC, a.instanceHandle);
    DialogBox(a.instanceHandle, kTemplateName, a.mainWindow, proc);
    FreeProcInstance(proc);
    if (a.recordFormatChanged && a.hasVoiceData) a.isSaved = 0;
}

BOOL DATASETTINGSDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) return initDialog(dialog);
    if (message != WM_COMMAND || wParam >= kCommandTable.size() || !kCommandTable[wParam])
        return FALSE;
    return kCommandTable[wParam](dialog, lParam);
}

} // namespace settings
