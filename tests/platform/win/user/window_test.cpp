// Windows and their procedures, through their messages: creation, clicks, sends, the queue,
// closing, text, visibility.
#include <QPushButton>
#include <QTest>

// The program includes KERNEL and USER together: their names must not clash.
#include "platform/win/c_runtime.h"
#include "platform/win/current_time.h"
#include "platform/win/kernel.h"
#include "platform/win/profile.h"
#include "platform/win/wsprintf.h"
#include "user_test_support.h"

namespace {

using namespace usertest;

class Window : public UserTest {};

TEST_F(Window, AClickArrivesAsCommand) {
    const HWND main = makeWindow();
    const HWND button = makeChild(main, "BUTTON", "Play", BS_PUSHBUTTON, 1);
    pumpMessages();
    messageLog().clear();
    // The click goes to the Qt widget, not to a USER call, so this covers the way from Qt's event
    // to the WM_COMMAND that the parent receives.
    QTest::mouseClick(hostWidget(button), Qt::LeftButton);
    EXPECT_EQ(commands(main), (std::vector<Command>{{1, BN_CLICKED, button}}));
}

TEST_F(Window, LParamsOfEveryIntegerTypeAndStrings) {
    const HWND main = makeWindow();
    const HWND edit = makeChild(main, "EDIT", "", WS_BORDER, 2);
    messageLog().clear();
    EXPECT_EQ(SendMessage(main, WM_USER, 1, 0L), 0);             // a long zero is a number
    EXPECT_EQ(SendMessage(main, WM_USER, 2, MAKELONG(3, 4)), 0); // a DWORD
    EXPECT_EQ(SendMessage(edit, WM_SETTEXT, 0, "11025"), TRUE);  // a string
    EXPECT_EQ(SendMessage(edit, WM_SETTEXT, 0, nullptr), TRUE);  // no string: empty
    EXPECT_EQ(SendMessage(edit, WM_GETTEXTLENGTH, 0, 0), 0);
    // A plain number must not be followed as if it were an address: the call succeeds and leaves
    // the text empty, as the length of 0 below shows.
    EXPECT_EQ(SendMessage(edit, WM_SETTEXT, 0, 0x5EED0000), TRUE); // a number where a string goes
    EXPECT_EQ(SendMessage(edit, WM_GETTEXTLENGTH, 0, 0), 0);
    const auto users = messagesOf(WM_USER);
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0].lParam, 0);
    // MAKELONG puts the first argument in the low word: 3 and 4 give 0x00040003, which must arrive
    // unchanged.
    EXPECT_EQ(users[1].lParam, LPARAM(MAKELONG(3, 4)));
}

TEST_F(Window, CreationRunsCreateBeforeReturningAndCanBeRefused) {
    registerTestClass();
    EXPECT_EQ(CreateWindow("NoSuchClass", "", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, 1, nullptr), 0);
    EXPECT_EQ(CreateWindow(kClassName, "", WS_CHILD, 0, 0, 10, 10, 0, 0, 1, nullptr),
              0); // a child needs a parent

    HWND seenInCreate = 0;
    // WM_CREATE is sent from inside CreateWindow, so the handle noted here exists before the
    // caller has it. Returning 0 lets the creation go on.
    windowBehaviour() = [&](HWND h, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
        if (m != WM_CREATE) return std::nullopt;
        seenInCreate = h;
        const auto* create = paramPointer<CREATESTRUCT>(l);
        EXPECT_TRUE(create && std::string(create->lpszName) == "Parvane");
        RECT client;
        GetClientRect(h, &client);
        EXPECT_GT(client.right, 0); // layout at creation reads the client size
        return 0;
    };
    // The odd capitals are deliberate input: class names are found without regard to case.
    const HWND main = CreateWindow("userTESTwindow", "Parvane", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                   CW_USEDEFAULT, 400, 300, 0, 0, 7, nullptr);
    ASSERT_NE(main, 0);
    EXPECT_EQ(seenInCreate, main);
    EXPECT_FALSE(IsWindowVisible(main)); // no WS_VISIBLE: shown later
    // The instance given to CreateWindow, 7, is kept for the window, although its class was
    // registered with 1.
    EXPECT_EQ(GetWindowWord(main, GWW_HINSTANCE), 7);

    // Answering WM_CREATE with -1 refuses the window: CreateWindow then returns 0, and the
    // half-made window is destroyed. The first window is still alive, so the WM_DESTROY looked for
    // below can only come from the refused one.
    windowBehaviour() = [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_CREATE) return -1;
        return std::nullopt;
    };
    const HWND refused =
        CreateWindow(kClassName, "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0, 1, nullptr);
    EXPECT_EQ(refused, 0);
    EXPECT_FALSE(messagesOf(WM_DESTROY).empty()); // the refused window was taken down again
}

TEST_F(Window, RegisterClassRefusesDuplicatesAndMissingProcedures) {
    EXPECT_NE(registerTestClass(), 0);
    // The class name is taken by the call before, so this one returns 0.
    EXPECT_EQ(registerTestClass(), 0);
    WNDCLASS noProc;
    noProc.lpszClassName = "Other";
    EXPECT_EQ(RegisterClass(&noProc), 0);
    EXPECT_EQ(RegisterClass(nullptr), 0);
}

TEST_F(Window, CloseDestroysParentThenChildren) {
    const HWND main = makeWindow();
    const HWND child = makeChild(main, "STATIC", "x", SS_LEFT, 6);
    // Lets pending events run out before the log is cleared; a late one would otherwise come in
    // front of the WM_CLOSE expected as the first message.
    QTest::qWait(0);
    messageLog().clear();
    hostFrame(main)->close(); // the close box: WM_CLOSE, then DefWindowProc destroys
    const auto destroyed = messagesOf(WM_DESTROY);
    ASSERT_EQ(destroyed.size(), 1u); // the static's own procedure is not the logging one
    EXPECT_EQ(messageLog().front().message, WM_CLOSE);
    EXPECT_FALSE(IsWindow(main));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(messagesOf(WM_NCDESTROY).size(), 1u);
}

TEST_F(Window, TextIsKeptAndCopiedWithinTheBuffer) {
    const HWND main = makeWindow();
    SetWindowText(main, "Open/Save Voice File");
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    // The size counts the terminator: 5 leaves room for "Open" and a zero in buffer[4], and the
    // returned length of 4 leaves the zero out. buffer[5] must keep its 'x', which shows that
    // nothing was written past the limit.
    EXPECT_EQ(GetWindowText(main, buffer, 5), 4);
    EXPECT_STREQ(buffer, "Open");
    EXPECT_EQ(buffer[5], 'x');
    EXPECT_EQ(GetWindowTextLength(main), 20);
    EXPECT_EQ(hostFrame(main)->windowTitle().toStdString(), "Open/Save Voice File");
    // With no window the result is 0, but the buffer is still made an empty string, so a caller
    // never reads stale text.
    EXPECT_EQ(GetWindowText(0, buffer, 8), 0);
    EXPECT_STREQ(buffer, "");
}

TEST_F(Window, ShowEnableAndMoveChildren) {
    const HWND main = makeWindow();
    const HWND hidden = CreateWindow("BUTTON", "Start", WS_CHILD | BS_PUSHBUTTON, 0, 0, 50, 20,
                                     main, HMENU(7), 1, nullptr);
    EXPECT_FALSE(IsWindowVisible(hidden));
    // ShowWindow returns whether the window was visible before, not whether the call worked: FALSE
    // on this first showing, TRUE when it is hidden below.
    EXPECT_FALSE(ShowWindow(hidden, SW_SHOWNORMAL));
    EXPECT_TRUE(IsWindowVisible(hidden));
    EXPECT_TRUE(hostWidget(hidden)->isVisible());
    EXPECT_TRUE(ShowWindow(hidden, SW_HIDE));
    EXPECT_FALSE(hostWidget(hidden)->isVisible());

    // EnableWindow returns whether the window was disabled before, hence FALSE now and TRUE on the
    // way back.
    EXPECT_FALSE(EnableWindow(hidden, FALSE));
    EXPECT_FALSE(IsWindowEnabled(hidden));
    EXPECT_FALSE(hostWidget(hidden)->isEnabled());
    EXPECT_TRUE(EnableWindow(hidden, TRUE)); // it was disabled
    EXPECT_TRUE(hostWidget(hidden)->isEnabled());

    MoveWindow(hidden, 128, 71, 64, 48, TRUE);
    EXPECT_EQ(hostWidget(hidden)->geometry(), QRect(128, 71, 64, 48));
    RECT client;
    GetClientRect(hidden, &client);
    // Client coordinates start at the window's own corner, so the position 128, 71 drops out and
    // only the size remains.
    EXPECT_EQ(client, (RECT{0, 0, 64, 48}));
    EXPECT_EQ(GetDlgCtrlID(hidden), 7);
    EXPECT_EQ(GetParent(hidden), main);
}

TEST_F(Window, TheMessageLoopDeliversPostedThenQuit) {
    const HWND main = makeWindow();
    PostMessage(main, WM_USER + 1, 1, 0);
    PostMessage(main, WM_USER + 2, 2, 0);
    // Queued after two messages, the quit must not overtake them. GetMessage returns zero for it,
    // so the loop body does not see it, and the exit code 5 is left in msg.wParam.
    PostQuitMessage(5);
    EXPECT_FALSE(PostMessage(0x7777, WM_USER, 0, 0)); // no such window
    std::vector<UINT> seen;
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
        seen.push_back(msg.message);
    }
    EXPECT_EQ(msg.wParam, 5);
    EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
    EXPECT_EQ(messagesOf(WM_USER + 2).size(), 1u);
}

TEST_F(Window, PeekLooksWithoutTakingAndFiltersByWindow) {
    const HWND main = makeWindow();
    const HWND other = makeWindow();
    PostMessage(other, WM_USER + 5, 0, 0);
    PostMessage(main, WM_USER + 6, 0, 0);
    MSG msg;
    // The message for `other` was posted first, yet the filter skips it and finds the one for
    // `main`. PM_NOREMOVE leaves both queued, so the unfiltered calls below take them in posting
    // order, +5 and then +6.
    ASSERT_TRUE(PeekMessage(&msg, main, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 6);
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 5);
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 6);
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    // The -1 for a bad handle is not zero, so a loop that tests only for zero would take it for a
    // message.
    EXPECT_EQ(GetMessage(&msg, 0x7777, 0, 0), -1); // no such window to wait for
}

TEST_F(Window, TimersTickThroughTheLoopUntilKilled) {
    const HWND main = makeWindow();
    int ticks = 0;
    windowBehaviour() = [&](HWND h, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
        // The timer is killed from within its own third tick. That the count is still exactly 3
        // after the loop shows that no further tick was delivered.
        if (m == WM_TIMER && w == 1 && ++ticks == 3) {
            KillTimer(h, 1);
            PostQuitMessage(0);
        }
        return std::nullopt;
    };
    // Success returns the timer's id, here 1; a window that does not exist gives 0, as checked at
    // the end.
    EXPECT_EQ(SetTimer(main, 1, 2), 1u);
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0)) DispatchMessage(&msg);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(KillTimer(main, 1)); // already gone
    EXPECT_EQ(SetTimer(0x7777, 1, 10), 0u);
}

TEST_F(Window, TheIdleHookRunsWhileTheLoopWaits) {
    makeWindow();
    int calls = 0;
    setIdleHook(
        [&] {
            // Posts the quit once, on the third call. The hook may run again before the loop ends,
            // so the check below asks for at least 3.
            if (++calls == 3) PostQuitMessage(0);
        },
        1);
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0)) DispatchMessage(&msg);
    EXPECT_GE(calls, 3);
    // The hook holds a reference to `calls`, so it is removed before that variable goes out of
    // scope.
    setIdleHook(nullptr);
}

TEST_F(Window, DefaultProcessingValidatesAPaint) {
    const HWND main = makeWindow();
    messageLog().clear();
    InvalidateRect(main, nullptr, TRUE);
    pumpMessages();
    EXPECT_EQ(messagesOf(WM_PAINT).size(), 1u);
    EXPECT_EQ(messagesOf(WM_ERASEBKGND).size(), 1u);
    // DefWindowProc has to mark the window as painted; if the update area stayed, WM_PAINT would
    // come again and again, and the count above would not be 1.
    EXPECT_FALSE(GetUpdateRect(main, nullptr, FALSE));
}

TEST_F(Window, AMaximizedStyleShowsMaximizedTheFirstTime) {
    registerTestClass();
    const HWND main = CreateWindow(kClassName, "Parvane", WS_OVERLAPPEDWINDOW | WS_MAXIMIZE,
                                   CW_USEDEFAULT, CW_USEDEFAULT, GetSystemMetrics(SM_CXFULLSCREEN),
                                   GetSystemMetrics(SM_CYFULLSCREEN), 0, 0, 1, nullptr);
    messageLog().clear();
    // SW_SHOWNORMAL would ask for normal size, but WS_MAXIMIZE given at creation decides the first
    // showing.
    ShowWindow(main, SW_SHOWNORMAL);
    EXPECT_TRUE(hostFrame(main)->isMaximized());
    EXPECT_EQ(messagesOf(WM_SHOWWINDOW).size(), 1u);
    UpdateWindow(main); // the first paint happens here
    EXPECT_EQ(messagesOf(WM_PAINT).size(), 1u);
}

TEST_F(Window, TheIdleHookMayRemoveItself) {
    makeWindow();
    int calls = 0;
    setIdleHook(
        [&] {
            ++calls;
            setIdleHook(nullptr);
            PostQuitMessage(0);
        },
        1);
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0)) DispatchMessage(&msg);
    // Gives a hook that was not really removed another chance to run, which would raise the count
    // above 1.
    pumpMessages();
    EXPECT_EQ(calls, 1);
}

TEST_F(Window, SystemMetricsComeFromTheHost) {
    EXPECT_GT(GetSystemMetrics(SM_CYHSCROLL), 0);
    EXPECT_GT(GetSystemMetrics(SM_CXFULLSCREEN), 0);
    EXPECT_GT(GetSystemMetrics(SM_CYFULLSCREEN), 0);
    EXPECT_LE(GetSystemMetrics(SM_CYFULLSCREEN), GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
    EXPECT_EQ(GetSystemMetrics(9999), 0);
}

TEST_F(Window, IconsAndCursors) {
    // A picture of two by two pixels; 'b' has no entry in the palette.
    registerIcon("PARV2", IconResource{{"ab", "ba"}, {{'a', 0xFF00FFFF}}});
    const HICON icon = LoadIcon(1, "parv2");
    EXPECT_NE(icon, 0);
    // Asking again, in other capitals, returns the same handle and not a new icon.
    EXPECT_EQ(LoadIcon(1, "PARV2"), icon);
    EXPECT_EQ(LoadIcon(1, "missing"), 0);
    EXPECT_NE(LoadIcon(0, IDI_EXCLAMATION), 0);
    EXPECT_NE(LoadCursor(0, IDC_ARROW), 0);
    // Instance 0 stands for the system's own cursors, which are asked for by the IDC_ constants;
    // the plain string "ARROW" names none of them.
    EXPECT_EQ(LoadCursor(0, "ARROW"), 0);
}

} // namespace

namespace {

TEST_F(Window, ASizableWindowIsAskedItsSmallestSizeAndHeldToIt) {
    // Set before makeWindow because the question comes during creation. The answer is written into
    // the sender's own structure, reached through the LPARAM.
    windowBehaviour() = [](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
        if (m != WM_GETMINMAXINFO) return std::nullopt;
        paramPointer<MINMAXINFO>(l)->ptMinTrackSize = POINT{300, 200};
        return 0;
    };
    const HWND main = makeWindow(480, 360);
    // Once, after WM_CREATE, with the stand-in's default of 1 x 1.
    std::vector<UINT> order;
    for (const Logged& m : messageLog())
        if (m.message == WM_CREATE || m.message == WM_GETMINMAXINFO) order.push_back(m.message);
    // The log is reduced to these two messages, so equality proves both their order and that each
    // came once.
    EXPECT_EQ(order, (std::vector<UINT>{WM_CREATE, WM_GETMINMAXINFO}));
    EXPECT_EQ(hostFrame(main)->minimumSize(), QSize(300, 200));

    RECT frame;
    // Asks for 100 by 100, below the minimum in both directions, and gets 300 by 200. The 500 by
    // 400 asked for later is above it, and its width is kept.
    MoveWindow(main, 20, 20, 100, 100, TRUE);
    GetWindowRect(main, &frame);
    EXPECT_EQ(frame.right - frame.left, 300);
    EXPECT_EQ(frame.bottom - frame.top, 200);
    RECT client;
    GetClientRect(main, &client);
    EXPECT_EQ(client, (RECT{0, 0, 300, 200})) << "what the program is told is what it got";
    MoveWindow(main, 20, 20, 500, 400, TRUE);
    GetWindowRect(main, &frame);
    EXPECT_EQ(frame.right - frame.left, 500);

    // A window the user cannot size is not asked.
    messageLog().clear();
    // WS_POPUP alone has no sizing border. The handler is still installed, so an empty result
    // means that the question was not sent.
    CreateWindow(kClassName, "Fixed", WS_POPUP, 0, 0, 50, 50, 0, 0, 1, nullptr);
    EXPECT_TRUE(messagesOf(WM_GETMINMAXINFO).empty());
}

} // namespace
