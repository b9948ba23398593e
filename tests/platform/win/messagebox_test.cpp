// The message-box seam: default buttons, the scripted presenter, and switching presenters.
#include "platform/win/messagebox.h"

#include <gtest/gtest.h>

namespace {

using namespace win;

// The button type sits in the low four bits of the style and the default button in separate bits,
// so each row combines the two. MB_YESNOCANCEL with MB_DEFBUTTON2 picks the second of Yes, No,
// Cancel, hence IDNO.
TEST(MessageBoxSeam, TheDefaultButtonAnswersWhenNobodyChooses) {
    struct Case {
        UINT style;
        int expected;
    };
    const Case cases[] = {
        {MB_OK | MB_ICONHAND, IDOK},
        {MB_YESNOCANCEL | MB_ICONQUESTION, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_YESNO | MB_DEFBUTTON3, IDYES}, // no third button: the first
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_RETRYCANCEL, IDRETRY},
        {0x000F, IDOK}, // no such type
    };
    // Styles are printed in hex on failure, since the flags are hexadecimal bit fields.
    for (const Case& c : cases)
        EXPECT_EQ(defaultAnswer(c.style), c.expected) << std::hex << c.style;
}

TEST(MessageBoxSeam, TheScriptedPresenterAnswersFromItsQueueAndRecordsEveryBox) {
    ScriptedPresenter scripted;
    // The presenter is shared by the whole process and this one lives on the test's stack, so it
    // must be uninstalled before the test returns.
    MessageBoxPresenter* before = setMessageBoxPresenter(&scripted);
    // One answer is queued for three boxes. The first box takes IDNO, although its style alone
    // would give IDYES; the next two find the queue empty and fall back to their style's default,
    // IDOK.
    scripted.queue(IDNO);
    EXPECT_EQ(MessageBox(0, "File a.voc not saved. Save now?", "Parvane",
                         MB_ICONQUESTION | MB_YESNOCANCEL),
              IDNO);
    EXPECT_EQ(MessageBox(12, "No memory available!", "Parvane Error", MB_ICONHAND), IDOK);
    EXPECT_EQ(MessageBox(12, nullptr, nullptr, MB_OK), IDOK);
    MessageBeep(0);

    // An assertion that stops the test, because the records are indexed below.
    ASSERT_EQ(scripted.boxes().size(), 3u);
    const MessageBoxRecord& first = scripted.boxes()[0];
    EXPECT_EQ(first.owner, 0);
    EXPECT_EQ(first.text, "File a.voc not saved. Save now?");
    EXPECT_EQ(first.caption, "Parvane");
    EXPECT_EQ(first.style, MB_ICONQUESTION | MB_YESNOCANCEL);
    EXPECT_EQ(first.answer, IDNO);
    EXPECT_EQ(scripted.boxes()[1].owner, 12);
    EXPECT_EQ(scripted.boxes()[1].answer, IDOK);
    EXPECT_EQ(scripted.boxes()[2].caption, "Error") << "the platform's caption for none";
    EXPECT_EQ(scripted.beeps(), std::vector<UINT>{0});

    // The setter returns the presenter it replaces, and a null argument brings back the built-in
    // console one.
    EXPECT_EQ(setMessageBoxPresenter(nullptr), &scripted);
    EXPECT_NE(&messageBoxPresenter(), &scripted);
    EXPECT_NE(dynamic_cast<ConsolePresenter*>(&messageBoxPresenter()), nullptr);
    EXPECT_EQ(before, &messageBoxPresenter());
}

TEST(MessageBoxSeam, TheConsolePresenterWritesToStandardErrorAndAnswersTheDefault) {
    // Puts the console presenter in place whatever ran earlier.
    setMessageBoxPresenter(nullptr);
    ::testing::internal::CaptureStderr();
    const int answer = MessageBox(0, "Voice card fails!", "CT-VOICE", MB_ICONEXCLAMATION);
    // MB_DEFBUTTON2 makes the expected answer IDNO, which shows that the console answers by the
    // style and not with the first button.
    const int question = MessageBox(0, "Save settings?", "Parvane", MB_YESNO | MB_DEFBUTTON2);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "CT-VOICE: Voice card fails!\nParvane: Save settings?\n");
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(question, IDNO);
}

} // namespace
