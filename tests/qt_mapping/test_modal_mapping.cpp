// Every window shown modally reaches the screen with one map request, never
// withdrawn and mapped again before the window manager finished the
// withdrawal (a manager may then drop the map and the user sees nothing);
// and a modal window the manager lost is mapped again.
#include "tests/qt_wm/ProductModals.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <functional>

#include "authorize/Authorize.h"
#include "platform/PushButton.h"
#include "platform/Window.h"
#include "platform/qt/QtUi.h"
#include "platform/qt/QtXWindow.h"
#include "tests/qt_mapping/RecordingWm.h"
#include "tests/qt_wm/QtWmFixture.h"
#include "windows/OptionDialog.h"

extern RecordingWm* recordingWm;

namespace {

class Plain : public fw::Window {
protected:
    void Layout() override {
        setTitle("Plain");
        setWidth(300);
        setHeight(200);
    }
    void CreateControls() override { addControl<fw::PushButton>("Button")->setBounds(20, 20, 100, 24); }
};

class ModalMapping : public QtWmFixture {
protected:
    std::shared_ptr<fw::sim::SimSystem> system = simulateAdministratorsSystem();

    struct Seen {
        unsigned long window = 0;
        RecordingWm::History whileUp; // at the first answer, the manager's map done
        RecordingWm::History after;   // once the last was answered and gone
        bool mapped = false;
        int answers = 0;
    };

    // Runs show, which shows windows modally; inside their loops, once the
    // manager has mapped the front modal widget and had time to handle
    // whatever the client asked after that, notes what the manager saw and
    // answers with answer; each window shown so.
    static Seen showAndAnswer(const std::function<void()>& show, const std::function<void(QWidget*)>& answer) {
        Seen seen;
        QElapsedTimer clock, sinceMapped;
        clock.start();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // An answer hides its window at once.
            QWidget* top = QApplication::activeModalWidget();
            if (!top || !top->isVisible()) return;
            seen.window = top->winId();
            const auto h = recordingWm->of(seen.window);
            if (h.mapped && !sinceMapped.isValid()) sinceMapped.start();
            // A withdrawal takes the manager 150 ms: what followed the map
            // has reached it by 400 ms.
            const bool settled = sinceMapped.isValid() && sinceMapped.elapsed() >= 400;
            if (!settled && clock.elapsed() < 15000) return;
            if (seen.answers++ == 0) {
                seen.mapped = h.mapped;
                seen.whileUp = h;
            }
            sinceMapped.invalidate();
            clock.restart();
            answer(top);
        });
        poll.start(10);
        show();
        poll.stop();
        QtWmFixture::waitFor([&] { return !recordingWm->of(seen.window).mapped; }, 5000);
        QTest::qWait(300);
        seen.after = recordingWm->of(seen.window);
        return seen;
    }

    static void press(QWidget* top, Qt::Key key) { QTest::keyClick(top, key); }
};

TEST_F(ModalMapping, EachModalWindowIsMappedOnceAndNeverMappedAgainInABurst) {
    for (const ProductModal& c : productModals()) {
        const Seen seen = showAndAnswer(c.show, [&](QWidget* top) { press(top, c.answer); });
        ASSERT_NE(seen.window, 0ul) << c.name << ": no modal window came";
        EXPECT_TRUE(seen.mapped) << c.name << ": never mapped; the manager saw: " << seen.whileUp.events;
        EXPECT_EQ(seen.whileUp.events, "map ") << c.name;
        EXPECT_EQ(seen.after.events, "map withdraw ") << c.name;
    }
}

TEST_F(ModalMapping, TheAuthorisationWindowAskedForTwiceInARowIsMappedAgainOnlyOnceTheWithdrawalIsDone) {
    // Two privileged commands, both cancelled: the hidden window is shown
    // again at once, while the manager still withdraws it.
    Authorize::Instance()->SetTimeOut(0);
    const Seen seen = showAndAnswer(
        [] {
            EXPECT_FALSE(Authorize::Instance()->SetSudo("/usr/bin/renice 0 42"));
            EXPECT_FALSE(Authorize::Instance()->SetSudo("/usr/bin/renice 0 43"));
        },
        [](QWidget* top) { press(top, Qt::Key_Escape); });
    EXPECT_EQ(seen.answers, 2);
    EXPECT_EQ(seen.after.events, "map withdraw map withdraw ");
}

TEST_F(ModalMapping, APlainWindowShownModallyIsMappedAgainOnlyOnceTheWithdrawalIsDone) {
    // Shown plain, then modal: the one case that must map the window anew.
    auto w = fw::Window::create<Plain>();
    QWidget* top = fw::qt_backend::widgetOf(*w);
    // Mapped by the manager, and the server done with that map (exposed).
    ASSERT_TRUE(waitFor([&] { return recordingWm->of(top->winId()).mapped && top->windowHandle()->isExposed(); }, 10000));
    const Seen seen = showAndAnswer([&] { w->ShowModal(); }, [&](QWidget*) { w->Hide(); });
    EXPECT_TRUE(seen.mapped) << seen.whileUp.events;
    EXPECT_EQ(seen.whileUp.events, "map withdraw map ");
    EXPECT_EQ(seen.after.events, "map withdraw map withdraw ");
}

TEST_F(ModalMapping, AModalWindowWhoseMapTheManagerDroppedIsMappedAgainAndSaysSo) {
    recordingWm->dropNextMapRequest();
    const Seen seen = showAndAnswer(
        [] { EXPECT_EQ(OptionDialog::Instance()->Ask("Go on?", "", "D:OK|C:Cancel", "Question", false), "Cancel"); },
        [](QWidget* top) { press(top, Qt::Key_Escape); });
    EXPECT_TRUE(seen.mapped) << seen.whileUp.events;
    EXPECT_EQ(seen.whileUp.events, "drop map ");
    ASSERT_EQ(system->consoleLines.size(), 1u);
    EXPECT_NE(system->consoleLines[0].find("\"Question\" was not on screen"), std::string::npos)
        << system->consoleLines[0];
}

} // namespace

namespace {

TEST_F(ModalMapping, AWindowGoneFromTheServerCountsAsWithdrawnAtOnceAndNeverAsLost) {
    WId gone = 0;
    {
        QWidget w;
        w.show();
        gone = w.winId();
        ASSERT_TRUE(waitFor([&] { return recordingWm->of(gone).mapped; }));
    }
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(fw::qt_backend::waitUntilWithdrawn(gone, 5000));
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_FALSE(fw::qt_backend::lostByWindowManager(gone));
    EXPECT_FALSE(fw::qt_backend::lostByWindowManager(0));
}

} // namespace
