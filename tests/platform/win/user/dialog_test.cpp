// Modal dialogs from templates: layout, the dialog manager's keys, nesting, timers and message
// boxes inside the modal loop.
#include "platform/win/messagebox.h"
#include "user_test_support.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace {

using namespace usertest;

// A template shaped like the record format dialog: no default button, Cancel is 4, 2 an edit.
DialogTemplate recordFormat() {
    // Positions and sizes are in dialog units: a quarter of the base width across and an eighth of
    // the base height down. Several tests rely on the ids, above all on 2 being the edit and not a
    // cancel button.
    DialogTemplate t;
    t.caption = "Record";
    t.x = 65;
    t.y = 34;
    t.cx = 156;
    t.cy = 97;
    t.style = WS_CAPTION | DS_MODALFRAME | DS_SYSMODAL;
    // The order of this table is the tab order. "Ok" is the second entry but the first with
    // WS_TABSTOP, so it receives the initial focus; the label before it and the combo box at the
    // end have no tab stop.
    t.controls = {dlg::rightText("Sampling Rate", 101, 18, 33, 66, 12),
                  dlg::pushButton("Ok", 1, 23, 8, 33, 13, WS_TABSTOP),
                  dlg::editText(2, 90, 31, 36, 12, WS_BORDER | WS_TABSTOP),
                  dlg::pushButton("Cancel", 4, 89, 8, 40, 13, WS_TABSTOP),
                  dlg::comboBox(3, 52, 49, 104, 48, CBS_DROPDOWNLIST | CBS_HASSTRINGS)};
    return t;
}

// Gives each test an owner window and the registered "DATASETTINGS" template. A test installs a
// hook, a dialog behaviour or both, then calls run(), which blocks in the modal loop. Something
// inside that loop has to call EndDialog, or the test never returns.
class Dialog : public UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        main = makeWindow(640, 480);
        registerDialogTemplate("DATASETTINGS", recordFormat());
        // Cleared last, so that messages from creating the owner do not count in a test's
        // expectations.
        messageLog().clear();
    }
    void TearDown() override {
        // Hooks often capture locals of the test body by reference. Those are gone by now, so the
        // hooks are dropped before the base class tears anything down.
        clearDialogHooks();
        UserTest::TearDown();
    }
    // Returns the value given to EndDialog, or -1 when the dialog cannot be created. The procedure
    // instance is called throughout the modal loop, so it is freed only after DialogBox has
    // returned.
    int run(const char* name = "DATASETTINGS") {
        const DLGPROC proc = MakeProcInstance(loggingDialogProc, 1);
        const int result = DialogBox(1, name, main, proc);
        FreeProcInstance(proc);
        return result;
    }
    HWND main = 0;
};

TEST_F(Dialog, TheTemplateIsLaidOutInPixelsFromDialogUnits) {
    bool checked = false;
    setDialogHook("DataSettings", [&](HWND dialog) {
        const BaseUnits units = dialogBaseUnits(dialog);
        RECT client;
        GetClientRect(dialog, &client);
        // The base units depend on the font, so the expected size is worked out at run time. With
        // units of 8 by 16 the client would be 156 * 8 / 4 = 312 by 97 * 16 / 8 = 194 pixels.
        EXPECT_EQ(client, (RECT{0, 0, mulDiv(156, units.x, 4), mulDiv(97, units.y, 8)}));
        for (const DialogControlTemplate& c : recordFormat().controls) {
            const QRect placed = hostWidget(GetDlgItem(dialog, c.id))->geometry();
            const PixelRect expected = dialogUnitsToPixels(units, c.x, c.y, c.cx, c.cy);
            EXPECT_EQ(placed.topLeft(), QPoint(expected.x, expected.y)) << c.id;
            EXPECT_EQ(placed.width(), expected.width) << c.id;
            // A combo box's template height includes its dropped list, so the closed control does
            // not have to be that tall.
            if (c.className != "COMBOBOX") {
                EXPECT_EQ(placed.height(), expected.height) << c.id;
            }
        }
        // The dialog stands at (65, 34) units from the owner's client area.
        const QPoint ownerOrigin = hostWidget(main)->mapToGlobal(QPoint(0, 0));
        EXPECT_EQ(hostFrame(dialog)->pos(),
                  ownerOrigin + QPoint(mulDiv(65, units.x, 4), mulDiv(34, units.y, 8)));
        EXPECT_EQ(hostFrame(dialog)->windowTitle().toStdString(), "Record");
        EXPECT_FALSE(IsWindowEnabled(main)); // the owner waits
        // Shows that the hook ran; otherwise the expectations inside it could be skipped without a
        // failure.
        checked = true;
        EndDialog(dialog, 3);
    });
    EXPECT_EQ(run(), 3);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(IsWindowEnabled(main));
}

TEST_F(Dialog, ADialogPlacedPastTheScreenEdgeIsBroughtBack) {
    DialogTemplate far = recordFormat();
    // Far beyond an ordinary screen: with base units of 8 by 16, these are offsets of 8000 and
    // 6000 pixels from the owner.
    far.x = 4000;
    far.y = 3000;
    registerDialogTemplate("FAR", far);
    setDialogHook("FAR", [](HWND dialog) {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_TRUE(screen.contains(QRect(hostFrame(dialog)->pos(), hostFrame(dialog)->size())));
        EndDialog(dialog, 1);
    });
    EXPECT_EQ(run("FAR"), 1);
}

TEST_F(Dialog, InitDialogComesFirstAndTheFocusGoesToTheFirstTabStop) {
    // Kept outside the hook because the log is searched after the dialog has closed, when the
    // handles can no longer be asked for.
    HWND focusedAtHook = 0, firstTabStop = 0, dialog = 0;
    setDialogHook("DATASETTINGS", [&](HWND open) {
        dialog = open;
        focusedAtHook = GetFocus();
        firstTabStop = GetDlgItem(dialog, 1);
        EndDialog(dialog, 0);
    });
    run();
    // The log may also hold messages to other windows, so the search looks for the first one
    // addressed to the dialog. WM_INITDIALOG carries in wParam the control that is to get the
    // focus, which is compared with both the first tab stop and the real focus.
    auto first = std::find_if(messageLog().begin(), messageLog().end(),
                              [&](const Logged& m) { return m.hwnd == dialog; });
    ASSERT_NE(first, messageLog().end());
    EXPECT_EQ(first->message, WM_INITDIALOG);
    EXPECT_EQ(HWND(first->wParam), firstTabStop);
    EXPECT_EQ(focusedAtHook, firstTabStop);
}

TEST_F(Dialog, EnterAndEscapeReachTheProcedureAsCommandsOneAndTwo) {
    // The template has no default button, so Enter falls back to command 1 and reports a click of
    // the button with that id. Escape is always command 2, although Cancel is 4 here, and its
    // notification code is 0.
    setDialogHook("DATASETTINGS", [&](HWND dialog) {
        const HWND edit = GetDlgItem(dialog, 2);
        SetFocus(edit);
        QTest::keyClick(hostWidget(edit), Qt::Key_Return);
        QTest::keyClick(hostWidget(edit), Qt::Key_Escape);
        QTest::keyClick(hostWidget(GetDlgItem(dialog, 3)), Qt::Key_Enter); // from the combo box too
        EXPECT_TRUE(IsWindow(dialog)); // neither closed it: the procedure decides
        // Read before command 4 is sent below, so that the closing command is not among those
        // compared.
        const auto seen = commands(dialog);
        EXPECT_EQ(seen, (std::vector<Command>{{1, BN_CLICKED, GetDlgItem(dialog, 1)},
                                              {2, 0, edit}, // Escape names the control with id 2
                                              {1, BN_CLICKED, GetDlgItem(dialog, 1)}}));
        SendMessage(dialog, WM_COMMAND, 4, 0);
    });
    // Only command 4 ends the dialog. Commands 1 and 2 come back as not handled, which is why the
    // dialog is still open after the three keys.
    dialogBehaviour() = [](HWND dialog, UINT m, WPARAM w, LPARAM) -> BOOL {
        if (m == WM_INITDIALOG) return TRUE;
        if (m == WM_COMMAND && w == 4) EndDialog(dialog, 0);
        return m == WM_COMMAND && w == 4;
    };
    EXPECT_EQ(run(), 0);
}

TEST_F(Dialog, EnterOnAFocusedButtonOrADisabledDefault) {
    // Stands in for the real presenter so that beeps are recorded. It is a local object, so the
    // previous presenter is put back before the test ends.
    ScriptedPresenter presenter;
    MessageBoxPresenter* previous = setMessageBoxPresenter(&presenter);
    setDialogHook("DATASETTINGS", [&](HWND dialog) {
        // Enter on a focused push button reports that button, here 4, and not the fallback command
        // 1.
        SetFocus(GetDlgItem(dialog, 4));
        QTest::keyClick(hostWidget(GetDlgItem(dialog, 4)), Qt::Key_Return);
        EnableWindow(GetDlgItem(dialog, 1), FALSE);
        SetFocus(GetDlgItem(dialog, 2));
        QTest::keyClick(hostWidget(GetDlgItem(dialog, 2)),
                        Qt::Key_Return); // OK is disabled: nothing
        EXPECT_EQ(commands(dialog), (std::vector<Command>{{4, BN_CLICKED, GetDlgItem(dialog, 4)}}));
        EndDialog(dialog, 0);
    });
    run();
    setMessageBoxPresenter(previous);
    // Exactly one beep of type 0: the Enter aimed at the disabled button sends no command but is
    // still heard.
    EXPECT_EQ(presenter.beeps(), (std::vector<UINT>{0}));
}

TEST_F(Dialog, TabAndArrowsMoveTheFocus) {
    DialogTemplate t;
    t.cx = 120;
    t.cy = 80;
    t.style = WS_CAPTION | DS_MODALFRAME;
    // WS_GROUP on the box starts a group that the two radio buttons after it belong to. They have
    // no WS_TABSTOP, so Tab passes between the edit and OK only, while the arrows move between 10
    // and 11.
    t.controls = {dlg::editText(16, 2, 2, 80, 12, WS_TABSTOP),
                  dlg::pushButton("OK", 1, 2, 20, 30, 12, WS_TABSTOP),
                  dlg::groupBox("IRQ", 103, 2, 36, 100, 40, WS_GROUP),
                  dlg::radioButton("2", 10, 6, 46, 20, 12),
                  dlg::radioButton("3", 11, 30, 46, 20, 12)};
    registerDialogTemplate("NAVIGATE", t);
    setDialogHook("NAVIGATE", [&](HWND dialog) {
        const HWND edit = GetDlgItem(dialog, 16), ok = GetDlgItem(dialog, 1);
        EXPECT_EQ(GetFocus(), edit);
        QTest::keyClick(hostWidget(edit), Qt::Key_Tab);
        EXPECT_EQ(GetFocus(), ok);
        QTest::keyClick(hostWidget(ok), Qt::Key_Tab);
        EXPECT_EQ(GetFocus(), edit); // the radio buttons have no tab stop
        QTest::keyClick(hostWidget(edit), Qt::Key_Backtab);
        EXPECT_EQ(GetFocus(), ok);

        // Tab cannot reach the radio buttons, so the focus is set directly. The log is then
        // cleared, leaving only what the arrow key causes: the focus moves and the newly focused
        // button reports a click.
        SetFocus(GetDlgItem(dialog, 10));
        messageLog().clear();
        QTest::keyClick(hostWidget(GetDlgItem(dialog, 10)), Qt::Key_Right);
        EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 11));
        EXPECT_EQ(commands(dialog),
                  (std::vector<Command>{{11, BN_CLICKED, GetDlgItem(dialog, 11)}}));
        EndDialog(dialog, 1);
    });
    EXPECT_EQ(run("navigate"), 1);
}

// As the platform's dialog manager: a focus move selects an edit's whole text, so that typing
// replaces it, and the default button's frame is worn by the focused push button, or by the
// template's default one while the focus is elsewhere.
TEST_F(Dialog, TheFocusSelectsAnEditsTextAndCarriesTheDefaultFrame) {
    DialogTemplate t;
    t.cx = 160;
    t.cy = 60;
    t.style = WS_CAPTION | DS_MODALFRAME;
    t.controls = {dlg::editText(16, 2, 2, 80, 12, WS_BORDER | WS_TABSTOP),
                  dlg::defPushButton("OK", 1, 90, 2, 30, 12, WS_TABSTOP),
                  dlg::pushButton("Cancel", 2, 90, 20, 30, 12, WS_TABSTOP)};
    registerDialogTemplate("FRAMES", t);
    // The text is set during WM_INITDIALOG, before the first focus selects it, so the hook already
    // finds all of it selected.
    dialogBehaviour() = [](HWND dialog, UINT m, WPARAM, LPARAM) -> BOOL {
        if (m == WM_INITDIALOG) SetDlgItemText(dialog, 16, "*.VOC");
        return m == WM_INITDIALOG;
    };
    setDialogHook("FRAMES", [&](HWND dialog) {
        // These casts are unchecked and rely on an edit being hosted by a QLineEdit and a push
        // button by a QPushButton.
        auto* edit = static_cast<QLineEdit*>(hostWidget(GetDlgItem(dialog, 16)));
        auto* ok = static_cast<QPushButton*>(hostWidget(GetDlgItem(dialog, 1)));
        auto* cancel = static_cast<QPushButton*>(hostWidget(GetDlgItem(dialog, 2)));
        // Handles waiting messages before reading the frames, so that a pending update cannot give
        // an old answer. The pair is OK first, then Cancel.
        auto framed = [&] {
            pumpMessages();
            return std::vector<bool>{ok->isDefault(), cancel->isDefault()};
        };
        EXPECT_EQ(edit->selectedText().toStdString(), "*.VOC");
        EXPECT_EQ(framed(), (std::vector<bool>{true, false}));
        // No key is pressed to clear the field: the typed text replaces the selection, so "tune"
        // stands alone.
        QTest::keyClicks(edit, "tune");
        EXPECT_EQ(edit->text().toStdString(), "tune");
        QTest::keyClick(edit, Qt::Key_Tab);
        EXPECT_EQ(framed(), (std::vector<bool>{true, false}));
        QTest::keyClick(ok, Qt::Key_Tab);
        EXPECT_EQ(framed(), (std::vector<bool>{false, true}));
        // Tab wraps from the last control to the edit. Its new text is selected as a whole, and
        // the frame returns to OK, the template's default.
        QTest::keyClick(cancel, Qt::Key_Tab);
        EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 16));
        EXPECT_EQ(edit->selectedText().toStdString(), "tune");
        EXPECT_EQ(framed(), (std::vector<bool>{true, false}));
        EndDialog(dialog, 1);
    });
    EXPECT_EQ(run("FRAMES"), 1);
}

// Follows one result through nested sends. The owner answers 40 to WM_USER + 3, the dialog adds 1
// and returns 41 from WM_USER + 2, and the owner adds 1 again, so WM_USER + 1 yields 42, which
// becomes the dialog's result.
TEST_F(Dialog, SendMessageNestsThreeDeepFromInsideADialog) {
    std::vector<std::pair<HWND, UINT>> order;
    windowBehaviour() = [&](HWND h, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_USER + 1) {
            order.emplace_back(h, m);
            // wParam carries the handle of the window to call back, and the sender passes its own
            // handle on for the next level.
            return SendMessage(HWND(w), WM_USER + 2, WPARAM(h), 0) + 1;
        }
        if (m == WM_USER + 3) {
            order.emplace_back(h, m);
            return 40;
        }
        return std::nullopt;
    };
    LRESULT result = 0;
    dialogBehaviour() = [&](HWND dialog, UINT m, WPARAM w, LPARAM) -> BOOL {
        if (m == WM_INITDIALOG) return TRUE;
        if (m == WM_COMMAND && w == 1) {
            order.emplace_back(dialog, m);
            result = SendMessage(main, WM_USER + 1, WPARAM(dialog), 0);
            EndDialog(dialog, int(result));
            return TRUE;
        }
        if (m == WM_USER + 2) {
            order.emplace_back(dialog, m);
            // A dialog procedure answers TRUE; its third-level send is what comes back.
            return BOOL(SendMessage(HWND(w), WM_USER + 3, 0, 0) + 1);
        }
        return FALSE;
    };
    HWND dialogHandle = 0;
    setDialogHook("DATASETTINGS", [&](HWND dialog) {
        dialogHandle = dialog;
        SendMessage(dialog, WM_COMMAND, 1, 0);
    });
    EXPECT_EQ(run(), 42);
    // Each handler notes its message before it sends the next one, so this is the order in which
    // the calls were entered.
    EXPECT_EQ(order, (std::vector<std::pair<HWND, UINT>>{{dialogHandle, WM_COMMAND},
                                                         {main, WM_USER + 1},
                                                         {dialogHandle, WM_USER + 2},
                                                         {main, WM_USER + 3}}));
}

TEST_F(Dialog, ATimerKeepsTickingInsideTheModalLoop) {
    int ticks = 0;
    HWND open = 0;
    windowBehaviour() = [&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        // The counter moves only on WM_TIMER, because the test on the left is evaluated first. The
        // third tick ends the dialog, so the timer of the disabled owner has to be served by the
        // dialog's own loop.
        if (m == WM_TIMER && ++ticks == 3) EndDialog(open, 7);
        return std::nullopt;
    };
    setDialogHook("DATASETTINGS", [&](HWND dialog) { open = dialog; });
    SetTimer(main, 1, 2);
    EXPECT_EQ(run(), 7);
    EXPECT_EQ(ticks, 3);
    KillTimer(main, 1);
}

TEST_F(Dialog, TheIdleHookKeepsRunningInsideTheModalLoop) {
    HWND open = 0;
    int calls = 0;
    setDialogHook("DATASETTINGS", [&](HWND dialog) { open = dialog; });
    // The hook captures locals by reference and is therefore removed as soon as run() returns. The
    // count is checked as at least 3, since another call may come between EndDialog and the
    // removal.
    setIdleHook(
        [&] {
            if (++calls == 3) EndDialog(open, 11);
        },
        1);
    EXPECT_EQ(run(), 11);
    setIdleHook(nullptr);
    EXPECT_GE(calls, 3);
}

TEST_F(Dialog, AMessageBoxFromTheProcedureIsAnsweredByTheScriptedPresenter) {
    ScriptedPresenter presenter;
    MessageBoxPresenter* previous = setMessageBoxPresenter(&presenter);
    // The answer is queued before the box opens, so MessageBox returns without anyone pressing a
    // button. IDNO then passes through EndDialog and comes back as the result of run().
    presenter.queue(IDNO);
    dialogBehaviour() = [&](HWND dialog, UINT m, WPARAM w, LPARAM) -> BOOL {
        if (m == WM_INITDIALOG) return TRUE;
        if (m == WM_COMMAND && w == 1) {
            EndDialog(dialog,
                      MessageBox(main, "Save settings?", "Parvane", MB_YESNO | MB_ICONQUESTION));
            return TRUE;
        }
        return FALSE;
    };
    setDialogHook("DATASETTINGS", [](HWND dialog) { SendMessage(dialog, WM_COMMAND, 1, 0); });
    EXPECT_EQ(run(), IDNO);
    setMessageBoxPresenter(previous);
    // An assertion, not an expectation, because the lines below index the first box.
    ASSERT_EQ(presenter.boxes().size(), 1u);
    EXPECT_EQ(presenter.boxes()[0].text, "Save settings?");
    EXPECT_EQ(presenter.boxes()[0].caption, "Parvane");
    EXPECT_EQ(presenter.boxes()[0].style, UINT(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(presenter.boxes()[0].owner, main);
}

TEST_F(Dialog, TheCloseBoxBecomesCancel) {
    // Closing the frame does not end the dialog by itself: it arrives as an IDCANCEL command, and
    // the result is the 9 chosen by the procedure.
    setDialogHook("DATASETTINGS", [](HWND dialog) { hostFrame(dialog)->close(); });
    dialogBehaviour() = [](HWND dialog, UINT m, WPARAM w, LPARAM) -> BOOL {
        if (m == WM_INITDIALOG) return TRUE;
        if (m == WM_COMMAND && w == IDCANCEL) {
            EndDialog(dialog, 9);
            return TRUE;
        }
        return FALSE;
    };
    EXPECT_EQ(run(), 9);
}

TEST_F(Dialog, ItemsAreReachedByIdAndNamesIgnoreCase) {
    setDialogHook("datasettings", [](HWND dialog) {
        SendDlgItemMessage(dialog, 2, EM_LIMITTEXT, 5, 0);
        SetDlgItemText(dialog, 2, "8000");
        char text[8];
        EXPECT_EQ(GetDlgItemText(dialog, 2, text, sizeof text), 4);
        EXPECT_STREQ(text, "8000");
        // For an id that does not exist the count is 0 and the buffer is emptied, so the earlier
        // "8000" does not remain in it.
        EXPECT_EQ(GetDlgItemText(dialog, 77, text, sizeof text), 0);
        EXPECT_STREQ(text, "");
        // The first string gets index 0, and a missing control also gives 0, so this return value
        // alone does not tell the two apart.
        EXPECT_EQ(SendDlgItemMessage(dialog, 3, CB_ADDSTRING, 0, "8 bits unpacked"), 0);
        EXPECT_EQ(SendDlgItemMessage(dialog, 77, CB_ADDSTRING, 0, "x"), 0);
        EXPECT_EQ(GetDlgItem(dialog, 77), 0);
        EndDialog(dialog, 5);
    });
    EXPECT_EQ(run("DataSettings"), 5);
    EXPECT_EQ(commands().size(), 1u); // SetDlgItemText on the edit: EN_CHANGE
    // An unknown template name gives -1 without opening anything.
    EXPECT_EQ(run("NoSuchBox"), -1);

    // One control of an unknown class makes the whole dialog fail, although the rest of the
    // template is valid.
    DialogTemplate broken = recordFormat();
    broken.controls.push_back(
        DialogControlTemplate{"NOSUCHCLASS", "", 9, 0, 0, 10, 10, WS_VISIBLE});
    registerDialogTemplate("BROKEN", broken);
    EXPECT_EQ(run("BROKEN"), -1);
}

} // namespace
