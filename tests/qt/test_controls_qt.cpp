// Controls, windows, menus and the loop on real widgets: every change shows
// on the other side at once.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <time.h>

#include "platform/Application.h"
#include "platform/BevelButton.h"
#include "platform/Canvas.h"
#include "platform/PopupMenu.h"
#include "platform/CheckBox.h"
#include "platform/DisclosureTriangle.h"
#include "platform/Label.h"
#include "platform/Listbox.h"
#include "platform/MenuBar.h"
#include "platform/MsgBox.h"
#include "platform/PushButton.h"
#include "platform/TextArea.h"
#include "platform/TextField.h"
#include "platform/Timer.h"
#include "platform/TimerControl.h"
#include "tests/qt/QtFixture.h"
#include "windows/OptionDialog.h"

using fw::qt_backend::widgetOf;

namespace {

// A window with one control of several kinds, whose handlers write what happened into events.
// Tests act on the widget or on the model and then compare the whole log, so a missing, doubled or
// misplaced call shows up as a difference. Adding an entry to a handler here changes what those
// comparisons must expect.
class Form : public fw::Window {
public:
    std::shared_ptr<fw::Listbox> list;
    std::shared_ptr<fw::TextField> field;
    std::shared_ptr<fw::CheckBox> box;
    std::shared_ptr<fw::DisclosureTriangle> triangle;
    std::shared_ptr<fw::PushButton> ok;
    std::shared_ptr<fw::TextArea> area;
    std::vector<std::string> events;
    // What CancelClose returns: true keeps the window open, false lets the close go on.
    bool refuseClose = false;

    bool CancelClose(bool quitting) override {
        // Logged before the answer is given, so a refused attempt leaves an entry too. A quit is
        // marked apart from a user's close.
        events.push_back(quitting ? "CancelClose(quit)" : "CancelClose");
        return refuseClose;
    }
    void CloseEvent() override { events.push_back("Close"); }

protected:
    void Layout() override {
        setTitle("Form");
        setWidth(400);
        // Height of the content alone; a menu bar comes on top of it, as the menu test checks.
        setHeight(300);
        setResizable(true);
    }
    void CreateControls() override {
        list = addControl<fw::Listbox>("List");
        list->setBounds(20, 14, 260, 120);
        list->setColumnCount(2);
        // Shares of the viewport's width: at 200 pixels the columns get 50 and 150.
        list->setColumnWidths("25%,75%");
        list->setHasHeading(true);
        // The index is read after the change, so the log shows the new row, or -1 once nothing is
        // selected.
        list->onChange = [this] { events.push_back("List.Change " + std::to_string(list->ListIndex())); };
        list->onMouseEnter = [this] { events.push_back("List.MouseEnter"); };
        field = addControl<fw::TextField>("Field");
        field->setBounds(20, 150, 120, 22);
        // Digits only, as the nice-value field takes them.
        field->onKeyDown = [](const std::string& key) {
            // True refuses the key. 'a', '-' and the space are single characters from the space
            // upward that are not digits, so they are refused. '5' passes, and so do control
            // characters below the space and keys given as longer strings.
            return key.size() == 1 && key[0] >= ' ' && !(key[0] >= '0' && key[0] <= '9');
        };
        field->onTextChange = [this] { events.push_back("Field.TextChange " + field->Text()); };
        box = addControl<fw::CheckBox>("Box");
        box->setBounds(20, 180, 200, 20);
        box->setCaption("Hide Suspended Applications");
        box->onAction = [this] { events.push_back(std::string("Box.Action ") + (box->Value() ? "on" : "off")); };
        triangle = addControl<fw::DisclosureTriangle>("Triangle");
        triangle->setBounds(20, 210, 16, 16);
        triangle->onAction = [this] { events.push_back("Triangle.Action"); };
        ok = addControl<fw::PushButton>("OK");
        ok->setBounds(300, 260, 80, 22);
        ok->setCaption("OK");
        // Makes Return in the text field press this button, which the field test relies on.
        ok->setDefault(true);
        ok->onAction = [this] { events.push_back("OK.Action"); };
        area = addControl<fw::TextArea>("Area");
        area->setBounds(150, 150, 230, 90);
        area->setTextFont("Monaco");
        area->setReadOnly(true);
    }
    // FileClose is the one command given a handler here, so a menu item such as FileOther finds
    // none in this window and is shown disabled.
    void AddMenuHandlers() override {
        AddMenuHandler("FileClose", [this] {
            // Logged before Close so that the log reads in the order things happened: FileClose,
            // then Close.
            events.push_back("FileClose");
            Close();
            return true;
        });
    }
};

using ControlsQt = QtFixture;

// The point is in the viewport's coordinates, so clicks made with it have to be sent to
// tree->viewport() and not to the tree.
QPoint rowCentre(QTreeWidget* tree, int row) { return tree->visualItemRect(tree->topLevelItem(row)).center(); }

TEST_F(ControlsQt, ListboxKeepsModelAndWidgetInStep) {
    auto w = fw::Window::create<Form>();
    auto* tree = static_cast<QTreeWidget*>(widgetOf(*w->list));
    w->list->setHeading(0, "PID");
    w->list->setHeading(1, "Process Name");
    w->list->AddRow(std::vector<std::string>{"101", "Finder"});
    w->list->AddRow(std::vector<std::string>{"202", "Mail"});
    w->list->AddRow(std::vector<std::string>{"303", "Safari"});
    settle();

    // Model to widget: rows, cells, headings, column widths, geometry.
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(1)->text(1), "Mail");
    EXPECT_EQ(tree->headerItem()->text(0), "PID");
    EXPECT_FALSE(tree->isHeaderHidden());
    EXPECT_EQ(tree->geometry(), QRect(20, 14, 260, 120));
    // Measured from the viewport, not from the list's 260, because the frame takes its part of
    // that width.
    const int vw = tree->viewport()->width();
    EXPECT_EQ(tree->header()->sectionSize(0), vw * 25 / 100);
    EXPECT_EQ(tree->header()->sectionSize(1), vw * 75 / 100);
    w->list->setListIndex(2);
    EXPECT_TRUE(tree->topLevelItem(2)->isSelected());
    w->list->setCell(2, 1, "Safari Technology Preview");
    EXPECT_EQ(tree->topLevelItem(2)->text(1), "Safari Technology Preview");

    // Widget to model: a click on a row, then on the empty space below them.
    w->events.clear();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rowCentre(tree, 1));
    EXPECT_EQ(w->list->ListIndex(), 1);
    EXPECT_TRUE(tree->topLevelItem(1)->isSelected());
    EXPECT_FALSE(tree->topLevelItem(2)->isSelected());
    // Three pixels above the bottom edge lies below the three short rows, so the click hits no row
    // and clears the selection.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(10, tree->viewport()->height() - 3));
    EXPECT_EQ(w->list->ListIndex(), -1);
    EXPECT_TRUE(tree->selectedItems().isEmpty());
    EXPECT_EQ(w->events, (std::vector<std::string>{"List.Change 1", "List.Change -1"}));

    // Removing a selected row shows at once.
    w->list->setListIndex(0);
    // The selection goes with its row; it does not pass to the row that moves up into its place.
    w->list->RemoveRow(0);
    EXPECT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_TRUE(tree->selectedItems().isEmpty());
}

TEST_F(ControlsQt, TextFieldFilterRefusesKeysAndEditsReachTheModel) {
    auto w = fw::Window::create<Form>();
    auto* edit = static_cast<QLineEdit*>(widgetOf(*w->field));
    w->field->setText("1");
    EXPECT_EQ(edit->text(), "1");

    edit->setFocus();
    // The field holds 1. The 2 is taken, a and - are refused, 3 is taken and the space is refused,
    // which leaves 123.
    QTest::keyClicks(edit, "2a-3 ");
    EXPECT_EQ(w->field->Text(), "123");
    EXPECT_EQ(edit->text(), "123");
    EXPECT_TRUE(w->field->hasFocus());
    // Editing at the caret, not only at the end.
    edit->setCursorPosition(0);
    // With the caret at the start, 123 becomes 9123; End and Backspace then take the 3 off, giving
    // 912.
    QTest::keyClick(edit, Qt::Key_9);
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(w->field->Text(), "912");
    EXPECT_EQ(edit->text(), "912");

    // Return in the field presses the default button, and enters nothing.
    w->events.clear();
    QTest::keyClick(edit, Qt::Key_Return);
    // The log has to hold this one entry: a Field.TextChange beside it would mean that Return had
    // also edited the text.
    EXPECT_EQ(w->events, std::vector<std::string>{"OK.Action"});
    EXPECT_EQ(w->field->Text(), "912");

    w->field->setPassword(true);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    w->field->setEnabled(false);
    EXPECT_FALSE(edit->isEnabled());
}

TEST_F(ControlsQt, CheckBoxAndTriangleKeepModelAndWidgetInStep) {
    auto w = fw::Window::create<Form>();
    auto* box = static_cast<QCheckBox*>(widgetOf(*w->box));
    auto* triangle = static_cast<QToolButton*>(widgetOf(*w->triangle));
    EXPECT_EQ(box->text(), "Hide Suspended Applications");

    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(w->box->Value());
    EXPECT_TRUE(box->isChecked());
    // Setting the value from code runs the action as a click does; it is the source of Box.Action
    // off in the log below.
    w->box->setValue(false);
    EXPECT_FALSE(box->isChecked());

    EXPECT_EQ(triangle->arrowType(), Qt::RightArrow);
    QTest::mouseClick(triangle, Qt::LeftButton);
    EXPECT_TRUE(w->triangle->Value());
    EXPECT_EQ(triangle->arrowType(), Qt::DownArrow);
    w->triangle->setValue(false);
    EXPECT_EQ(triangle->arrowType(), Qt::RightArrow);

    // A disabled box takes no click: widget and model stay unchecked.
    w->box->setEnabled(false);
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(w->box->Value());
    EXPECT_FALSE(box->isChecked());
    // Two entries per control, one from the click and one from setValue. The click on the disabled
    // box adds none.
    EXPECT_EQ(w->events, (std::vector<std::string>{"Box.Action on", "Box.Action off", "Triangle.Action", "Triangle.Action"}));
}

TEST_F(ControlsQt, TextAreaShowsItsLinesInTheFixedFont) {
    auto w = fw::Window::create<Form>();
    auto* area = static_cast<QPlainTextEdit*>(widgetOf(*w->area));
    // The model parts lines with a carriage return; the widget must turn it into a second block.
    w->area->setText("PID   Process          CPU%\r101   Finder           2.0");
    EXPECT_EQ(area->blockCount(), 2);
    EXPECT_TRUE(area->isReadOnly());
    const QFontMetrics fm(area->font());
    // Four narrow and four wide letters take the same room only in a fixed-pitch font. The font's
    // name is not checked, so a substitute for Monaco passes if its pitch is fixed.
    EXPECT_EQ(fm.horizontalAdvance("iiii"), fm.horizontalAdvance("MMMM"));
}

TEST_F(ControlsQt, WindowCloseGoesThroughCancelCloseAndClose) {
    auto w = fw::Window::create<Form>();
    QWidget* top = widgetOf(*w);
    EXPECT_TRUE(top->isVisible());
    w->refuseClose = true;
    top->close(); // what the window manager's close request arrives as
    EXPECT_TRUE(top->isVisible());
    EXPECT_FALSE(w->isClosed());
    w->refuseClose = false;
    top->close();
    EXPECT_TRUE(w->isClosed());
    EXPECT_FALSE(top->isVisible());
    // The first CancelClose is the refused attempt, which has no Close after it; the second one is
    // allowed and is followed by Close.
    EXPECT_EQ(w->events, (std::vector<std::string>{"CancelClose", "CancelClose", "Close"}));

    auto boxless = fw::Window::create<Form>();
    boxless->setCloseButton(false);
    // Without a close button the request is dropped before CancelClose is asked, hence the empty
    // log.
    widgetOf(*boxless)->close();
    EXPECT_FALSE(boxless->isClosed());
    EXPECT_TRUE(boxless->events.empty());
}

TEST_F(ControlsQt, ResizingTheWindowMovesTheAnchoredControls) {
    auto w = fw::Window::create<Form>();
    // Held on the right alone, the button keeps its distance from that edge. It ends at 300 + 80 =
    // 380, which is 20 short of 400, so in a window 500 wide it starts at 500 - 20 - 80 = 400.
    w->ok->setLockLeft(false);
    w->ok->setLockRight(true);
    widgetOf(*w)->resize(500, widgetOf(*w)->height());
    settle();
    EXPECT_EQ(w->Width(), 500);
    EXPECT_EQ(w->ok->Left(), 400);
    EXPECT_EQ(widgetOf(*w->ok)->x(), 400);
}

TEST_F(ControlsQt, MenuShortcutAndMenuChoiceRunTheFrontWindowsHandler) {
    class App : public fw::Application {};
    App app;
    auto bar = std::make_shared<fw::MenuBar>();
    auto file = std::make_shared<fw::MenuItem>("FileMenu", "&File");
    auto close = std::make_shared<fw::MenuItem>("FileClose", "Close");
    // Cmd in the model's shortcut appears as Ctrl on the Qt side, both in the item's text and in
    // the key that triggers it.
    close->setKeyboardShortcut("Cmd+W");
    auto other = std::make_shared<fw::MenuItem>("FileOther", "Other");
    other->setKeyboardShortcut("Cmd+O");
    file->Append(close);
    file->Append(other);
    file->Append(std::make_shared<fw::MenuItem>("FileQuit", "Quit", fw::MenuItem::QuitItem));
    bar->Append(file);
    // Installed before the window is created, which then carries it as its QMenuBar.
    fw::MenuBar::install(bar);

    auto w = fw::Window::create<Form>();
    auto* qbar = widgetOf(*w)->findChild<QMenuBar*>();
    ASSERT_NE(qbar, nullptr);
    // The application menu comes first and holds Quit; File keeps the rest.
    ASSERT_EQ(qbar->actions().size(), 2);
    EXPECT_EQ(qbar->actions()[0]->text(), "Velloran");
    EXPECT_EQ(qbar->actions()[0]->menu()->actions().size(), 1);
    QMenu* fileMenu = qbar->actions()[1]->menu();
    ASSERT_EQ(fileMenu->actions().size(), 2);
    EXPECT_TRUE(fileMenu->actions()[0]->text().startsWith("Close\tCtrl+W"));
    // The enabling runs as a menu opens: no handler for Other.
    emit fileMenu->aboutToShow();
    EXPECT_TRUE(fileMenu->actions()[0]->isEnabled());
    EXPECT_FALSE(fileMenu->actions()[1]->isEnabled());
    // The content area lies below the bar, the model's size.
    EXPECT_EQ(widgetOf(*w)->height(), 300 + qbar->height());

    QTest::keyClick(widgetOf(*w->field), Qt::Key_O, Qt::ControlModifier); // disabled: nothing
    EXPECT_TRUE(w->events.empty());
    // Sent to the text field, not to the window: the shortcut must reach the menu from whatever
    // control the keys go to.
    QTest::keyClick(widgetOf(*w->field), Qt::Key_W, Qt::ControlModifier);
    // No CancelClose here: Close called from code does not ask, unlike a close request from the
    // window manager.
    EXPECT_EQ(w->events, (std::vector<std::string>{"FileClose", "Close"}));
    EXPECT_TRUE(w->isClosed());
}

TEST_F(ControlsQt, ATimerFiresInTheRealLoopAndQuitEndsIt) {
    class App : public fw::Application {
    public:
        bool closed = false;
        void CloseEvent() override { closed = true; }
    };
    App app;
    auto w = fw::Window::create<Form>();
    fw::Timer timer;
    int fired = 0;
    timer.setPeriod(20);
    timer.onAction = [&] {
        // Compares with exactly 3, so Quit is asked for once even if another tick were to come.
        if (++fired == 3) app.Quit();
    };
    // Comes last: nothing else here starts the timer, so its period and action have to be set by
    // now.
    timer.setMode(fw::Timer::ModeMultiple);
    QElapsedTimer clock;
    clock.start();
    loop->run();
    EXPECT_EQ(fired, 3);
    // Three periods of 20 ms make 60; five are allowed for a timer that fires a little early.
    EXPECT_GE(clock.elapsed(), 55);
    EXPECT_TRUE(app.hasQuit());
    EXPECT_TRUE(app.closed);
    EXPECT_TRUE(w->isClosed());
    // Quitting asks the open window first, with quitting true, and closes it when it does not
    // refuse.
    EXPECT_EQ(w->events, (std::vector<std::string>{"CancelClose(quit)", "Close"}));
}

TEST_F(ControlsQt, AModalQuestionInsideATimerHandlerReturns) {
    std::string answer;
    fw::Timer timer;
    timer.setPeriod(10);
    timer.onAction = [&] {
        // Queued before Ask, which runs its own loop and returns only after the dialog has been
        // answered.
        whenModal<OptionDialog>([](OptionDialog& d) { QTest::keyClick(widgetOf(d), Qt::Key_Escape); });
        // Escape chooses the button marked C:, and the answer is its caption without the mark.
        answer = OptionDialog::Instance()->Ask("Go on?", "", "D:OK|C:Cancel", "", false);
        fw::Quit();
    };
    timer.setMode(fw::Timer::ModeSingle);
    loop->run();
    EXPECT_EQ(answer, "Cancel");
}

TEST_F(ControlsQt, TimersKeepFiringWhileAQuestionOfASingleShotTimerIsOpen) {
    // The ticker falls due after the asker; only the asker's pass is on the
    // way when the question opens.
    fw::Timer asker, ticker;
    int ticks = 0;
    std::string answer;
    ticker.setPeriod(15);
    ticker.onAction = [&] {
        // The third tick answers the question, so an answer of Cancel proves that the ticker ran
        // while the dialog was open. The lookup comes back empty when no dialog is there, and then
        // no key is sent.
        if (++ticks == 3)
            if (auto d = fw::Window::find<OptionDialog>()) QTest::keyClick(widgetOf(*d), Qt::Key_Escape);
    };
    asker.setPeriod(5);
    asker.onAction = [&] {
        answer = OptionDialog::Instance()->Ask("Go on?", "", "D:OK|C:Cancel", "", false);
        fw::Quit();
    };
    // Posted so that both timers start in one pass of the running loop; their 5 and 15 ms then
    // count from the same moment.
    loop->post([&] {
        asker.setMode(fw::Timer::ModeSingle);
        ticker.setMode(fw::Timer::ModeMultiple);
    });
    // Should the ticker never come, the question still ends.
    QTimer::singleShot(2000, [] {
        // Return and not Escape: an answer given by this fallback differs from the expected
        // Cancel, so the test fails instead of hanging.
        if (auto d = fw::Window::find<OptionDialog>()) QTest::keyClick(widgetOf(*d), Qt::Key_Return);
    });
    loop->run();
    EXPECT_EQ(answer, "Cancel");
    EXPECT_GE(ticks, 3);
}

TEST_F(ControlsQt, AQuitAskedForDuringAQuestionWaitsForItWithoutSpinning) {
    fw::Application app;
    auto cpu = [] {
        timespec t{};
        // Counts the processor time of the calling thread alone, so other threads and a busy
        // machine do not add to the figure.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };
    // Stays negative if the measurement is never made, which the check at the end catches.
    double cpuWhileWaiting = -1;
    std::string answer;
    fw::Timer asker;
    asker.setPeriod(5);
    asker.onAction = [&] {
        whenModal<OptionDialog>([&](OptionDialog& d) {
            // Asked for while the question is open, so it stays pending; the handler still sees
            // hasQuit() false after Ask returns.
            app.Quit();
            const double start = cpu();
            QElapsedTimer clock;
            clock.start();
            // start and clock are copied because this callback has returned long before the 300 ms
            // are over. What is captured by reference belongs to the test body, and the dialog
            // stays open until the key below is sent.
            QTimer::singleShot(300, [&, start, clock, dialog = &d]() mutable {
                // Processor seconds divided by elapsed seconds: 0.03 s used in 0.3 s gives 0.1. A
                // loop that polls without sleeping would come close to 1.
                cpuWhileWaiting = (cpu() - start) / (double(clock.elapsed()) / 1000.0);
                QTest::keyClick(widgetOf(*dialog), Qt::Key_Escape);
            });
        });
        answer = OptionDialog::Instance()->Ask("Go on?", "", "D:OK|C:Cancel", "", false);
        EXPECT_FALSE(app.hasQuit()); // not inside the question
    };
    asker.setMode(fw::Timer::ModeSingle);
    loop->run();
    EXPECT_EQ(answer, "Cancel");
    EXPECT_TRUE(app.hasQuit());
    // Waiting for the question costs the main thread next to nothing.
    EXPECT_GE(cpuWhileWaiting, 0);
    EXPECT_LT(cpuWhileWaiting, 0.3);
}

TEST_F(ControlsQt, AMessageBoxOutlivesTheWindowItWasShownOver) {
    // A weak pointer, so that the test does not keep the window alive itself and expired() can
    // tell at the end whether it is gone.
    std::weak_ptr<Form> form = fw::Window::create<Form>();
    fw::Timer closer;
    closer.setPeriod(10);
    closer.onAction = [&] {
        // Locked just for the length of the call; a strong reference kept any longer would hold
        // the closed window in memory.
        if (auto w = form.lock()) w->Close();
    };
    bool answered = false;
    loop->post([&] {
        closer.setMode(fw::Timer::ModeSingle);
        // Should the box outlive its window, it is answered all the same.
        QTimer::singleShot(100, [] {
            if (auto* box = QApplication::activeModalWidget()) QTest::keyClick(box, Qt::Key_Return);
        });
        // Blocks in its own loop: the closer fires there after 10 ms, and the box is answered
        // after 100 ms. The lines below run only if the call returns although its window has gone.
        fw::MsgBox("The window behind goes.");
        answered = true;
        fw::Quit();
    });
    loop->run();
    EXPECT_TRUE(answered);
    EXPECT_TRUE(form.expired());
}

TEST_F(ControlsQt, NoModelCallReachesAGoneWidget) {
    std::shared_ptr<fw::PushButton> kept;
    // Becomes null by itself when Qt destroys the widget, so it can be tested afterwards where a
    // plain pointer would dangle.
    QPointer<QWidget> widget;
    {
        auto w = fw::Window::create<Form>();
        // Keeps the control alive beyond its window. The window itself is let go at the end of
        // this block.
        kept = w->ok;
        widget = widgetOf(*w->ok);
        QTest::mouseClick(widget, Qt::LeftButton);
        w->Close();
    }
    // The window goes from the loop; its widgets go with it.
    loop->post([] { fw::Quit(); });
    loop->run();
    settle();
    EXPECT_TRUE(widget.isNull());
    EXPECT_EQ(widgetOf(*kept), nullptr);
    // These calls have no expectation after them: the test is that each one gets through with no
    // widget behind the model.
    kept->setCaption("Still here");
    kept->setBounds(1, 2, 3, 4);
    kept->userClick();
}

} // namespace

namespace {

// The About window's way with links: labels that track the pointer, and a
// press in the window (over a label too) that the window handles.
class Links : public fw::Window {
public:
    // Each control logs into events as in Form. The handlers use the members by way of this, so
    // they depend on the window being alive.
    std::shared_ptr<fw::Label> link;
    std::shared_ptr<fw::Canvas> picture;
    std::shared_ptr<fw::BevelButton> add;
    std::shared_ptr<fw::PopupMenu> popup;
    std::vector<std::string> events;

    bool MouseDown(int x, int y) override {
        events.push_back("Window.MouseDown " + std::to_string(x) + "," + std::to_string(y));
        // False leaves the press unclaimed; the window merely notes where it was.
        return false;
    }

protected:
    void Layout() override {
        setWidth(300);
        setHeight(200);
    }
    void CreateControls() override {
        link = addControl<fw::Label>("Link");
        link->setBounds(20, 20, 150, 20);
        link->setText("<https://www.velloran.example>");
        // The underline is set here by the handler, so the font seen on the widget shows that the
        // pointer event arrived.
        link->onMouseEnter = [this] { link->setUnderline(true); events.push_back("Link.MouseEnter"); };
        link->onMouseExit = [this] { link->setUnderline(false); events.push_back("Link.MouseExit"); };
        picture = addControl<fw::Canvas>("Picture");
        picture->setBounds(200, 20, 40, 40);
        picture->onMouseDown = [this](int x, int y) {
            // The position counts from the canvas's own corner, while Window.MouseDown reports
            // window coordinates.
            events.push_back("Picture.MouseDown " + std::to_string(x) + "," + std::to_string(y));
            // True claims the press: the pointer test finds no Window.MouseDown after it.
            return true;
        };
        add = addControl<fw::BevelButton>("Add");
        add->setBounds(20, 100, 50, 22);
        add->setCaption("Add");
        // With a menu, a click opens the list, and the action runs once an entry has been chosen;
        // MenuText is that entry.
        add->setHasMenu(true);
        add->onAction = [this] { events.push_back("Add.Action " + add->MenuText()); };
        popup = addControl<fw::PopupMenu>("Popup");
        popup->setBounds(100, 100, 120, 22);
        popup->onChange = [this] { events.push_back("Popup.Change " + popup->Text()); };
    }
};

TEST_F(ControlsQt, PointerAndPressesReachLabelsCanvasesAndTheWindow) {
    auto w = fw::Window::create<Links>();
    QWidget* content = widgetOf(*w->link)->parentWidget();
    // Puts the pointer outside the link first, so that the next move is an entry. The link covers
    // x from 20 to 170 and y from 20 to 40, which takes in (30, 30).
    QTest::mouseMove(content, QPoint(5, 5));
    QTest::mouseMove(content, QPoint(30, 30)); // over the link
    EXPECT_TRUE(widgetOf(*w->link)->font().underline());
    // The press at (10, 10) in the label is (20 + 10, 20 + 10) in the window, hence
    // Window.MouseDown 30,30.
    QTest::mouseClick(widgetOf(*w->link), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(content, QPoint(5, 150)); // off it
    EXPECT_FALSE(widgetOf(*w->link)->font().underline());
    QTest::mouseClick(widgetOf(*w->picture), Qt::LeftButton, {}, QPoint(4, 6));
    EXPECT_EQ(w->events, (std::vector<std::string>{"Link.MouseEnter", "Window.MouseDown 30,30", "Link.MouseExit",
                                                   "Picture.MouseDown 4,6"}));
}

TEST_F(ControlsQt, ABackdropShowsAndItsWhiteLetsTheWindowThrough) {
    // This format has no alpha channel, so the see-through part can come from setTransparent alone
    // and not from the file. The loop below paints the left half red.
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) image.setPixel(x, y, qRgb(200, 0, 0));
    const QString path = QStringLiteral(VELLORAN_BINARY_DIR "/screenshots/backdrop-test.png");
    QDir().mkpath(QStringLiteral(VELLORAN_BINARY_DIR "/screenshots"));
    ASSERT_TRUE(image.save(path));
    auto picture = fw::Picture::Open(path.toStdString());
    ASSERT_NE(picture, nullptr);

    auto w = fw::Window::create<Links>();
    w->setBackdrop(picture);
    QWidget* content = widgetOf(*w->link)->parentWidget();
    QImage shown = content->grab().toImage();
    EXPECT_EQ(shown.pixel(5, 5), qRgb(200, 0, 0));
    EXPECT_EQ(shown.pixel(30, 5), qRgb(255, 255, 255));
    // Changed on the picture after it has become the backdrop, without another setBackdrop: the
    // next painting must pick it up.
    picture->setTransparent(1);
    shown = content->grab().toImage();
    EXPECT_EQ(shown.pixel(5, 5), qRgb(200, 0, 0));
    // (30, 5) is in the white half; (100, 150) lies outside the 40 by 20 image and below the
    // controls, so it shows the bare background.
    EXPECT_EQ(shown.pixel(30, 5), shown.pixel(100, 150)); // the window's own background
}

TEST_F(ControlsQt, MenusOfBevelButtonsAndPopupsAreBuiltWhenTheyOpenAndCarryTheText) {
    auto w = fw::Window::create<Links>();
    w->add->AddRow("Mail");
    w->add->AddRow("Safari & Co");
    // The click returns with the menu open, so the test can look the menu up and trigger an entry
    // directly.
    QTest::mouseClick(widgetOf(*w->add), Qt::LeftButton);
    auto* menu = widgetOf(*w->add)->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    // Qt reads a single & as the mark of a shortcut letter, so it is doubled in the widget. The
    // model keeps the one &, as the log below shows.
    EXPECT_EQ(menu->actions()[1]->text(), "Safari && Co");
    menu->actions()[1]->trigger();
    EXPECT_EQ(w->add->MenuValue(), 1);

    w->popup->AddRow("One");
    w->popup->AddRow("Two");
    // A choice made from code also runs Change, which is the log's Popup.Change One.
    w->popup->setListIndex(0);
    auto* combo = static_cast<QComboBox*>(widgetOf(*w->popup));
    EXPECT_EQ(combo->currentText(), "One");
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(w->popup->ListIndex(), 1);
    // Removing the chosen row leaves nothing chosen instead of falling back to One. Change runs
    // again, now with an empty text, which is the last entry of the log.
    w->popup->RemoveRow(1);
    EXPECT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_EQ(w->events, (std::vector<std::string>{"Add.Action Safari & Co", "Popup.Change One", "Popup.Change Two",
                                                   "Popup.Change "}));
}

} // namespace
