/*
 * Drives the window framework through the simulated world and checks the order of its events.
 * TestWindow writes the steps it goes through into a journal shared by the whole file, which the
 * WindowModel fixture points at its own log for the length of a test. The tests act as code, as a
 * user or as a native control would, then compare the log or the state of the controls. Work such
 * as freeing a closed window or quitting is only posted, so the loop must run before its effect
 * can be checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/BevelButton.h"
#include "platform/Canvas.h"
#include "platform/CheckBox.h"
#include "platform/DisclosureTriangle.h"
#include "platform/Exceptions.h"
#include "platform/Label.h"
#include "platform/Listbox.h"
#include "platform/MenuBar.h"
#include "platform/MsgBox.h"
#include "platform/PopupMenu.h"
#include "platform/PushButton.h"
#include "platform/TextArea.h"
#include "platform/TextField.h"
#include "platform/TimerControl.h"
#include "platform/Window.h"
#include "platform/sim/SimWorld.h"

namespace {

// Set for the length of a test only. note does nothing while it is null, so a window that outlives
// the test body can still raise events with nowhere to record them.
std::vector<std::string>* journal = nullptr;
void note(const std::string& s) {
    if (journal) journal->push_back(s);
}

// A small window built the way the product builds its windows.
class TestWindow : public fw::Window {
public:
    // visible ends up in Layout, so a window made with false gets built and listed but not shown.
    explicit TestWindow(std::string name = "W", bool visible = true) : name_(std::move(name)), visible_(visible) {}

    std::shared_ptr<fw::PushButton> ok;
    std::shared_ptr<fw::PushButton> cancel;
    std::shared_ptr<fw::TextField> field;
    std::shared_ptr<fw::Label> corner;   // anchored right and bottom
    std::shared_ptr<fw::TextArea> body;  // anchored to all four edges
    std::shared_ptr<fw::Label> fixed;    // anchored left and top
    std::shared_ptr<fw::TimerControl> timer;
    std::function<void()> onOk;
    bool cancelRefuses = false;

    void Open() override { note(name_ + ".Open"); }
    void CloseEvent() override { note(name_ + ".Close"); }
    // Returning true keeps the window open. The argument tells a quit from a close by the user,
    // and the log keeps the two apart.
    bool CancelClose(bool quitting) override {
        note(name_ + ".CancelClose(" + (quitting ? "quit" : "user") + ")");
        return cancelRefuses;
    }
    void Activate() override { note(name_ + ".Activate"); }
    void Deactivate() override { note(name_ + ".Deactivate"); }

protected:
    // The 300 by 200 size set here is the base from which the anchored controls move and stretch,
    // so changing it changes the numbers in the resize test.
    void Layout() override {
        note(name_ + ".Layout");
        setTitle(name_);
        setWidth(300);
        setHeight(200);
        setResizable(true);
        setVisible(visible_);
    }
    void CreateControls() override {
        note(name_ + ".CreateControls");
        ok = addControl<fw::PushButton>("OK");
        ok->setCaption("OK");
        ok->setDefault(true);
        ok->onAction = [this] {
            note(name_ + ".OK");
            if (onOk) onOk();
        };
        ok->onOpen = [this] { note(name_ + ".OK.Open"); };
        cancel = addControl<fw::PushButton>("Cancel");
        cancel->setCaption("Cancel");
        cancel->setCancel(true);
        cancel->onAction = [this] { note(name_ + ".Cancel"); };
        field = addControl<fw::TextField>("Field");
        corner = addControl<fw::Label>("Corner");
        // 20 from the right edge (300 - 200 - 80) and 30 from the bottom (200 - 150 - 20). With
        // the left and top locks off, these gaps are kept by moving the label, not by stretching
        // it.
        corner->setBounds(200, 150, 80, 20);
        corner->setLockLeft(false);
        corner->setLockTop(false);
        corner->setLockRight(true);
        corner->setLockBottom(true);
        body = addControl<fw::TextArea>("Body");
        body->setBounds(20, 20, 260, 100);
        // The left and top locks stay on, so a second lock on each axis makes the area stretch.
        body->setLockRight(true);
        body->setLockBottom(true);
        fixed = addControl<fw::Label>("Fixed");
        fixed->setBounds(10, 10, 50, 20);
        timer = addControl<fw::TimerControl>("Timer");
        timer->setPeriod(1000);
    }
    void AddMenuHandlers() override {
        note(name_ + ".AddMenuHandlers");
        // Returning true marks the command as handled, so the application's handler of the same
        // name is not asked.
        AddMenuHandler("FileClose", [this] {
            Close();
            return true;
        });
    }

private:
    std::string name_;
    bool visible_;
};

class WindowModel : public ::testing::Test {
protected:
    fw::sim::SimWorld world;
    std::vector<std::string> log;
    void SetUp() override { journal = &log; }
    // log is destroyed before world, as members go in reverse order. Clearing the pointer here
    // keeps events raised while world is torn down from writing into a vector that no longer
    // exists.
    void TearDown() override { journal = nullptr; }
    void pump() { world.loop->pumpEvents(); }
};

TEST_F(WindowModel, CreationRunsTheFormStepsThenOpenEventsThenShows) {
    auto w = fw::Window::accessor<TestWindow>();
    EXPECT_EQ(log, (std::vector<std::string>{"W.Layout", "W.CreateControls", "W.AddMenuHandlers", "W.OK.Open",
                                             "W.Open", "W.Activate"}));
    EXPECT_TRUE(w->Visible());
    EXPECT_EQ(fw::Window::accessor<TestWindow>(), w); // the open one
    // Closing destroys the window; the accessor then builds a fresh one.
    std::weak_ptr<TestWindow> old = w;
    // Three things have to happen before the old window is gone: Close takes it off the window
    // list, reset drops the test's reference, and the pump runs the posted release.
    w->Close();
    w.reset();
    pump();
    EXPECT_TRUE(old.expired());
    auto fresh = fw::Window::accessor<TestWindow>();
    EXPECT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->isClosed());
}

TEST_F(WindowModel, ResizingMovesAndStretchesOnlyAnchoredControls) {
    auto w = fw::Window::create<TestWindow>();
    // The window grows by 40 and 50. Corner moves by as much, to 240 and 200, and keeps its width.
    // Body stays at 20 and stretches from 260 by 100 to 300 by 150.
    w->userResize(340, 250);
    EXPECT_EQ(w->corner->Left(), 240);
    EXPECT_EQ(w->corner->Top(), 200);
    EXPECT_EQ(w->corner->Width(), 80);
    EXPECT_EQ(w->body->Left(), 20);
    EXPECT_EQ(w->body->Width(), 300);
    EXPECT_EQ(w->body->Height(), 150);
    EXPECT_EQ(w->fixed->Left(), 10);
    EXPECT_EQ(w->fixed->Top(), 10);
    w->setResizable(false);
    w->userResize(500, 500);
    EXPECT_EQ(w->Width(), 340);
}

TEST_F(WindowModel, AWindowClosedByItsOwnHandlerLivesUntilTheHandlerHasReturned) {
    std::weak_ptr<TestWindow> weak;
    {
        auto w = fw::Window::create<TestWindow>();
        weak = w;
        // Captures the raw pointer, because a shared_ptr stored in the window's own member would
        // keep the window alive for good and weak could not expire.
        w->onOk = [&, raw = w.get()] {
            raw->Close();
            fw::DoEvents(); // a pump inside the handler must not free the window
            raw->setTitle("still here");
            EXPECT_FALSE(weak.expired());
        };
    }
    weak.lock()->ok->userClick();
    EXPECT_EQ(fw::WindowCount(), 0);
    pump();
    EXPECT_TRUE(weak.expired());
}

TEST_F(WindowModel, AWindowClosedFromATimersActionLivesUntilTheActionHasReturned) {
    // Nothing but the window list holds the window, and a plain timer's
    // action (not one of the window's own controls) holds no reference to it:
    // were the window freed inside Close, the action would go on using freed
    // memory, which the sanitizer build reports. (No weak_ptr here: it would
    // keep the window's storage allocated.)
    struct Watched : TestWindow {
        explicit Watched(bool* gone) : gone_(gone) {}
        ~Watched() override { *gone_ = true; }
        bool* gone_;
    };
    bool gone = false;
    Watched* raw = fw::Window::create<Watched>(&gone).get();
    fw::Timer timer;
    bool usedAfterClose = false;
    timer.onAction = [&] {
        raw->Close();
        EXPECT_FALSE(gone);
        raw->setTitle("after Close");
        usedAfterClose = raw->Title() == "after Close";
    };
    timer.setPeriod(10);
    timer.setMode(fw::Timer::ModeSingle);
    // Both happen within this call: the action runs with the window still there, then the loop
    // frees it.
    world.loop->advanceMillis(10);
    EXPECT_TRUE(usedAfterClose);
    EXPECT_TRUE(gone); // freed from the loop once the action returned
}

TEST_F(WindowModel, AWindowsTimerFiresWhileItIsOpenAndStopsWhenItCloses) {
    auto w = fw::Window::create<TestWindow>();
    int ticks = 0;
    w->timer->onAction = [&] {
        ++ticks;
        if (ticks == 2) w->Close(); // closing from the timer's own action
    };
    w->timer->setMode(fw::Timer::ModeMultiple);
    // The first 1000 ms give one tick. The next 5000 ms would give five more, but the second tick
    // closes the window and the count stays at 2.
    world.loop->advanceMillis(1000);
    EXPECT_EQ(ticks, 1);
    world.loop->advanceMillis(5000);
    EXPECT_EQ(ticks, 2);
    EXPECT_TRUE(w->isClosed());
    EXPECT_EQ(w->timer->Mode(), fw::Timer::ModeOff);
}

TEST_F(WindowModel, KeysGoThroughTheFieldFilterThenToTheDefaultAndCancelButtons) {
    auto w = fw::Window::create<TestWindow>();
    // Digits and control keys pass; anything else is refused.
    w->field->onKeyDown = [](const std::string& key) {
        const auto c = static_cast<unsigned char>(key[0]);
        return !(c < 32 || (c >= '0' && c <= '9'));
    };
    // Each character is filtered by itself, so the letter, the dash, the space and the dot drop
    // out and 123 is left.
    w->field->userType("1a-2 .3");
    EXPECT_EQ(w->field->Text(), "123");
    w->field->userKey(fw::Key::Backspace);
    EXPECT_EQ(w->field->Text(), "12");
    w->field->userKey(fw::Key::Delete); // refused by the filter
    EXPECT_EQ(w->field->Text(), "12");
    w->field->userPaste("x9"); // pasting bypasses the filter
    EXPECT_EQ(w->field->Text(), "12x9");
    log.clear();
    w->field->userKey(fw::Key::Return);
    w->userKey(fw::Key::Escape);
    EXPECT_EQ(log, (std::vector<std::string>{"W.OK", "W.Cancel"}));
    // A multi-line area keeps Return for itself.
    w->body->userType("a\rb");
    EXPECT_EQ(w->body->Text(), "a\rb");
    EXPECT_EQ(log.size(), 2u);
    // A disabled default button is not pressed.
    w->ok->setEnabled(false);
    w->userKey(fw::Key::Return);
    w->ok->userClick();
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(WindowModel, CommandPeriodPressesOnlyAModalWindowsCancelButton) {
    auto w = fw::Window::create<TestWindow>("Dialog", false);
    bool filtered = false;
    // The assignment is also the result: the handler notes that it was called and refuses the key.
    w->field->onKeyDown = [&](const std::string&) { return filtered = true; };
    w->field->SetFocus();
    w->Show();
    log.clear();
    w->userKey(fw::Key::CommandPeriod); // not modal: nothing
    EXPECT_EQ(log, std::vector<std::string>{});
    w->cancel->onAction = [&] {
        note("Dialog.Cancel");
        w->Hide();
    };
    // The answer is queued first because ShowModal does not return until the window is hidden, and
    // the Cancel action is what hides it.
    world.ui->answerKey(fw::Key::CommandPeriod);
    w->ShowModal();
    EXPECT_EQ(log, (std::vector<std::string>{"Dialog.Cancel", "Dialog.Deactivate"}));
    EXPECT_FALSE(filtered) << "a command key went through the text filter";
    EXPECT_EQ(w->field->Text(), "");
}

TEST_F(WindowModel, PeerKeysAndEditsGoThroughTheFilterAndTheRolesButTheEditorEnters) {
    // A real peer's editor enters what is left over at its caret, and then
    // reports the whole text.
    auto w = fw::Window::create<TestWindow>();
    w->field->onKeyDown = [](const std::string& key) { return key == "x"; };
    w->field->SetFocus();
    // The result says whether the editor should go on with the key: true for a plain digit, false
    // when the filter refused it or a button used it.
    EXPECT_TRUE(w->userKeyFromPeer("7"));  // left for the editor
    EXPECT_EQ(w->field->Text(), "");       // which enters it, not the model
    EXPECT_FALSE(w->userKeyFromPeer("x")); // refused
    log.clear();
    EXPECT_FALSE(w->userKeyFromPeer(fw::Key::Return)); // the default button took it
    EXPECT_EQ(log, std::vector<std::string>{"W.OK"});
    w->field->userEdit("17");
    EXPECT_EQ(w->field->Text(), "17");
    w->field->setReadOnly(true);
    w->field->userEdit("170");
    EXPECT_EQ(w->field->Text(), "17");

    // A press: focus and MouseDown, never the click itself.
    int clicks = 0;
    w->ok->onAction = [&] { ++clicks; };
    // The handler's result is what userMousePress returns: x is 2 at first and refused, then 20
    // and accepted.
    w->ok->onMouseDown = [](int x, int) { return x > 10; };
    EXPECT_FALSE(w->ok->userMousePress(2, 2));
    EXPECT_TRUE(w->ok->userMousePress(20, 2));
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(w->ok->hasFocus());
    w->body->userFocus();
    EXPECT_TRUE(w->body->hasFocus());
}

TEST_F(WindowModel, TheWindowListRunsFrontToBackAndActivationFollowsIt) {
    auto a = fw::Window::create<TestWindow>("A");
    auto b = fw::Window::create<TestWindow>("B");
    auto hidden = fw::Window::create<TestWindow>("H", false);
    EXPECT_EQ(fw::WindowCount(), 3);
    // Each new visible window goes to the front, so B stands before A. H counts among the three
    // although it is hidden.
    EXPECT_EQ(fw::WindowAt(0), b);
    EXPECT_EQ(fw::Window::frontWindow(), b);
    log.clear();
    a->Show();
    EXPECT_EQ(fw::WindowAt(0), a);
    EXPECT_EQ(log, (std::vector<std::string>{"B.Deactivate", "A.Activate"}));
    log.clear();
    // Hiding the front window passes activation on to the next visible one, B, and not to the
    // hidden H.
    a->Hide();
    EXPECT_EQ(log, (std::vector<std::string>{"A.Deactivate", "B.Activate"}));
    EXPECT_EQ(fw::Window::find<TestWindow>(), a); // hidden windows stay open
    log.clear();
    b->userClose();
    EXPECT_EQ(log, (std::vector<std::string>{"B.CancelClose(user)", "B.Close"}));
    EXPECT_EQ(fw::WindowCount(), 2);
    a->cancelRefuses = true;
    a->userClose();
    EXPECT_FALSE(a->isClosed());
}

TEST_F(WindowModel, ListboxKeepsRowsCellsAndRaisesChangeOnEverySelectionChange) {
    auto w = fw::Window::create<TestWindow>();
    auto list = w->addControl<fw::Listbox>("List");
    int changes = 0;
    list->onChange = [&] { ++changes; };
    list->setColumnCount(2);
    list->setColumnWidths("25%,75%");
    list->setHasHeading(true);
    list->setHeading(0, "PID");
    list->AddRow(std::vector<std::string>{"1", "launchd"});
    list->AddRow("2");
    list->setCell(1, 1, "Finder");
    // Inserting at 0 pushes the others down, so Finder is found in row 2. LastIndex names the row
    // added last, here 0, not the bottom row.
    list->InsertRow(0, "0");
    EXPECT_EQ(list->ListCount(), 3);
    EXPECT_EQ(list->LastIndex(), 0);
    EXPECT_EQ(list->Cell(2, 1), "Finder");
    EXPECT_EQ(list->Heading(0), "PID");
    // With three rows and two columns, row 3 and column 2 are each one past the end.
    EXPECT_THROW(list->Cell(3, 0), fw::OutOfBoundsException);
    EXPECT_THROW(list->Cell(0, 2), fw::OutOfBoundsException);
    EXPECT_EQ(changes, 0);

    // The count is 1 after this, stays for the repeated index and the unselected row, and goes to
    // 2 when the selected row is removed, 3 at setListIndex(0) and 4 when the rows are deleted.
    // Losing the selection counts as a change.
    list->userSelectRow(1);
    EXPECT_EQ(list->ListIndex(), 1);
    list->setListIndex(1); // no change
    list->RemoveRow(2);    // an unselected row
    EXPECT_EQ(changes, 1);
    list->RemoveRow(1); // the selected row
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(list->ListIndex(), -1);
    list->setListIndex(0);
    list->DeleteAllRows();
    EXPECT_EQ(changes, 4);
    list->DeleteAllRows(); // nothing selected: no change
    EXPECT_EQ(changes, 4);
}

TEST_F(WindowModel, BoxesTrianglesAndMenusRaiseTheirEventsFromCodeAndClicks) {
    auto w = fw::Window::create<TestWindow>();
    auto box = w->addControl<fw::CheckBox>("Box");
    auto tri = w->addControl<fw::DisclosureTriangle>("Tri");
    auto bevel = w->addControl<fw::BevelButton>("Bevel");
    auto popup = w->addControl<fw::PopupMenu>("Popup");
    std::vector<std::string> events;
    box->onAction = [&] { events.push_back(std::string("box ") + (box->Value() ? "on" : "off")); };
    tri->onAction = [&] { events.push_back(std::string("tri ") + (tri->Value() ? "open" : "closed")); };
    bevel->onAction = [&] { events.push_back("bevel " + std::to_string(bevel->MenuValue()) + " " + bevel->MenuText()); };
    popup->onChange = [&] { events.push_back("popup " + popup->Text()); };

    box->setValue(true);
    box->setValue(true); // unchanged: no event
    box->userClick();
    tri->userMouseDown(2, 2);
    tri->setValue(false);

    bevel->setHasMenu(true);
    bevel->AddRow("Mail");
    bevel->AddRow("Safari");
    bevel->userClick(); // only opens the menu
    bevel->DeleteAllRows(); // rebuilt while open
    bevel->AddRow("Safari");
    // MenuValue is looked up in the rebuilt menu: Safari was entry 1 and is now 0, while Mail is
    // no longer there and gives -1 with its text kept.
    bevel->userChooseEntry("Safari");
    bevel->userChooseEntry("Mail"); // gone since the menu opened

    popup->AddRow("One");
    popup->AddRow("Two");
    popup->userChoose("Two");
    // Row 1 is the chosen one, so removing it clears the selection and raises onChange with an
    // empty text.
    popup->RemoveRow(1);

    EXPECT_EQ(events, (std::vector<std::string>{"box on", "box off", "tri open", "tri closed", "bevel 0 Safari",
                                                "bevel -1 Mail", "popup Two", "popup "}));
    box->setEnabled(false);
    box->userClick();
    EXPECT_EQ(events.size(), 8u);
}

TEST_F(WindowModel, CanvasPaintIsRecordedWithDeterministicMetricsAndWrapping) {
    auto w = fw::Window::create<TestWindow>();
    auto canvas = w->addControl<fw::Canvas>("Canvas");
    canvas->setBounds(0, 0, 100, 50);
    auto pic = std::make_shared<fw::Picture>(16, 8);
    canvas->onPaint = [&](fw::Graphics& g) {
        g.DrawPicture(pic, 1, 2);
        g.TextSize = 10;
        EXPECT_EQ(g.StringWidth("abcde"), 30); // 5 * 10 * 0.6
        EXPECT_EQ(g.TextHeight(), 14);
        // At 6 units a character "one two" needs 42 and does not fit in 40, so each word gets its
        // own line. The carriage return forces the last break.
        g.DrawString("one two three\rfour", 0, 14, 40);
    };
    auto g = canvas->render();
    ASSERT_EQ(g.ops().size(), 2u);
    EXPECT_EQ(g.ops()[0].width, 16);
    EXPECT_EQ(g.ops()[0].height, 8);
    EXPECT_EQ(g.ops()[1].lines, (std::vector<std::string>{"one", "two", "three", "four"}));
}

TEST_F(WindowModel, MenuCommandsGoToTheFrontWindowFirstThenToTheApplication) {
    fw::Application app;
    std::vector<std::string> handled;
    app.AddMenuHandler("FileClose", [&] {
        handled.push_back("app FileClose");
        return true;
    });
    app.AddMenuHandler("SpecialThing", [&] {
        handled.push_back("app SpecialThing");
        return false;
    });
    auto bar = std::make_shared<fw::MenuBar>();
    auto file = std::make_shared<fw::MenuItem>("FileMenu", "&File");
    bar->Append(file);
    file->Append(std::make_shared<fw::MenuItem>("FileClose", "Close"));
    file->Append(std::make_shared<fw::MenuItem>("SpecialThing", "Thing"));
    file->Append(std::make_shared<fw::MenuItem>("Orphan", "Nobody"));
    file->Append(std::make_shared<fw::MenuItem>("FileQuit", "&Quit", fw::MenuItem::QuitItem));
    auto about = std::make_shared<fw::MenuItem>("HelpAbout", "About", fw::MenuItem::AppleMenuItem);
    file->Append(about);
    fw::MenuBar::install(bar);

    auto w = fw::Window::create<TestWindow>();
    EXPECT_TRUE(bar->userChoose("FileClose")); // the window's handler closes it
    EXPECT_TRUE(w->isClosed());
    EXPECT_TRUE(handled.empty());
    EXPECT_TRUE(bar->userChoose("FileClose")); // no window: the application's
    EXPECT_FALSE(bar->userChoose("SpecialThing"));
    EXPECT_EQ(handled, (std::vector<std::string>{"app FileClose", "app SpecialThing"}));
    // Orphan has a handler neither in the window nor in the application, so it gets disabled and
    // cannot be chosen.
    bar->updateEnabling();
    EXPECT_FALSE(bar->find("Orphan")->Enabled());
    EXPECT_FALSE(bar->userChoose("Orphan"));
    // Quit goes last in the application menu, although About was appended after it.
    EXPECT_EQ(bar->applicationMenuItems(),
              (std::vector<std::shared_ptr<fw::MenuItem>>{about, bar->find("FileQuit")}));
    EXPECT_TRUE(bar->userChoose("FileQuit"));
    world.loop->pumpEvents();
    EXPECT_TRUE(app.hasQuit());
}

TEST_F(WindowModel, QuitAsksWindowsVisibleFirstFrontToBackAndARefusalCancelsIt) {
    // Keeps the CancelClose, Close and App.Close entries, which all contain "Close", and drops the
    // activation events in between.
    auto closing = [&] {
        std::vector<std::string> out;
        for (auto& s : log)
            if (s.find("Close") != std::string::npos) out.push_back(s);
        return out;
    };
    fw::Application app;
    app.onClose = [] { note("App.Close"); };
    auto hidden = fw::Window::create<TestWindow>("H", false);
    auto back = fw::Window::create<TestWindow>("Back");
    auto front = fw::Window::create<TestWindow>("Front");
    back->cancelRefuses = true;
    log.clear();
    app.Quit();
    app.Quit(); // a second request is ignored
    EXPECT_TRUE(log.empty()); // only posted
    world.loop->pumpEvents();
    // Closing is done window by window, so Front is already gone when Back refuses, and it does
    // not come back. H is not asked.
    EXPECT_EQ(closing(), (std::vector<std::string>{"Front.CancelClose(quit)", "Front.Close", "Back.CancelClose(quit)"}));
    EXPECT_FALSE(app.hasQuit());

    back->cancelRefuses = false;
    log.clear();
    // A refused quit leaves the application ready to take a new request. Front is closed, so Back
    // is the first to be asked now.
    app.Quit();
    world.loop->pumpEvents();
    EXPECT_EQ(closing(), (std::vector<std::string>{"Back.CancelClose(quit)", "Back.Close", "H.CancelClose(quit)",
                                                   "H.Close", "App.Close"}));
    EXPECT_TRUE(app.hasQuit());
    EXPECT_EQ(fw::WindowCount(), 0);
}

TEST_F(WindowModel, TheApplicationOpensRunsUntilQuitAndHearsItsActivation) {
    fw::Application app;
    std::vector<std::string> events;
    app.onOpen = [&] {
        events.push_back("open");
        // Posted, so that onOpen ends before the quit request is made; the quit then ends Run.
        world.loop->post([&] { app.Quit(); });
    };
    app.onClose = [&] { events.push_back("close"); };
    app.onActivate = [&] { events.push_back("activate"); };
    app.onDeactivate = [&] { events.push_back("deactivate"); };
    app.userSetActive(true);
    app.userSetActive(true);
    app.userSetActive(false);
    app.Run(); // returns once the quit has run
    EXPECT_EQ(events, (std::vector<std::string>{"activate", "deactivate", "open", "close"}));
    EXPECT_TRUE(app.hasQuit());
}

TEST_F(WindowModel, AStartUpThatRaisesEndsTheProgramThroughItsCloseSequenceWithStatusOne) {
    fw::Application app;
    std::vector<std::string> events;
    std::shared_ptr<TestWindow> w;
    app.onOpen = [&] {
        w = fw::Window::create<TestWindow>();
        throw fw::IOException("pipe: Too many open files", EMFILE);
    };
    app.onClose = [&] { events.push_back("close"); };
    app.Run(); // returns: nothing is left waiting for the user
    EXPECT_TRUE(app.hasQuit());
    EXPECT_EQ(app.exitStatus(), 1);
    EXPECT_TRUE(w->isClosed());
    EXPECT_EQ(events, (std::vector<std::string>{"close"}));
    ASSERT_FALSE(world.system->consoleLines.empty());
    EXPECT_NE(world.system->consoleLines.back().find("start-up failed: pipe: Too many open files"), std::string::npos)
        << world.system->consoleLines.back();
}

TEST_F(WindowModel, QuitWaitsForANestedPumpToEnd) {
    fw::Application app;
    auto w = fw::Window::create<TestWindow>();
    bool quitInsidePump = false;
    // Everything here runs inside the click handler. The pumps it makes must leave the posted quit
    // alone, since the handler still uses w afterwards; the loop carries the quit out once the
    // handler has returned.
    w->onOk = [&] {
        app.Quit();
        for (int i = 0; i < 3; ++i) fw::DoEvents(); // a waiting loop
        quitInsidePump = app.hasQuit() || w->isClosed();
    };
    w->ok->userClick();
    EXPECT_FALSE(quitInsidePump);
    world.loop->pumpEvents();
    EXPECT_TRUE(app.hasQuit());
}

TEST_F(WindowModel, ModalRunsTakeQueuedAnswersAndFailLoudlyWithoutThemEvenInsideHandlers) {
    auto w = fw::Window::create<TestWindow>("Dialog", false);
    w->onOk = [&] { w->Hide(); };
    // The answers are used in this order: the text goes into Field, then Return presses OK, whose
    // action hides the window and so ends the run.
    world.ui->answerType("42", "Field");
    world.ui->answerKey(fw::Key::Return);
    w->ShowModal();
    EXPECT_EQ(w->field->Text(), "42");
    EXPECT_FALSE(w->Visible());

    // Asked from a timer's action: the failure is not swallowed as a console line.
    fw::TimerControl& timer = *w->timer;
    // No answer is queued at this point, and the failure must pass through the timer's dispatch
    // and the loop up to the test. An ordinary exception from a click stops at the dispatch
    // instead, as the last test shows.
    timer.onAction = [&] { w->ShowModal(); };
    timer.setMode(fw::Timer::ModeSingle);
    EXPECT_THROW(world.loop->advanceMillis(1000), fw::HarnessFailure);

    // No button of this window is called Nope, which counts as a failure too, so a misspelt answer
    // does not pass in silence.
    world.ui->answerButton("Nope");
    EXPECT_THROW(w->ShowModal(), fw::HarnessFailure);
}

TEST_F(WindowModel, NoticesBeepsAndUrlsAreRecordedAndHandlerFailuresDoNotEscape) {
    fw::MsgBox("Done.");
    fw::Beep();
    fw::ShowURL("https://example.org/");
    EXPECT_EQ(world.ui->messages, (std::vector<std::string>{"Done."}));
    EXPECT_EQ(world.ui->beeps, 1);
    EXPECT_EQ(world.ui->urls, (std::vector<std::string>{"https://example.org/"}));

    auto w = fw::Window::create<TestWindow>();
    // The same handler is reached in two ways: a user's click has no caller to deal with the
    // exception, so it is stopped there, while Push lets it through.
    w->onOk = [] { throw fw::NilObjectException("gone"); };
    EXPECT_NO_THROW(w->ok->userClick());
    EXPECT_THROW(w->ok->Push(), fw::NilObjectException); // pushed from code, the caller sees it
}

} // namespace
