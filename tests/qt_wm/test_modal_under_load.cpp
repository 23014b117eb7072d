// Modal windows under openbox beside a CPU burner on every core: shown and
// answered again and again, each reaches the window manager's client list
// within 2 s every time.
#include "tests/qt_wm/SimulatedAdministrator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "authorize/Authorize.h"
#include "platform/MsgBox.h"
#include "tests/helpers/burners.h"
#include "tests/qt_wm/QtWmFixture.h"
#include "tests/qt_wm/XTestDisplay.h"
#include "windows/OptionDialog.h"

namespace {

class ModalUnderLoad : public QtWmFixture {
protected:
    ModalUnderLoad() { simulateAdministratorsSystem(); }
};

TEST_F(ModalUnderLoad, TwoHundredModalWindowsBesideABurnerOnEveryCoreAreEachListedWithinTwoSeconds) {
    Authorize::Instance()->SetTimeOut(0);
    struct Kind {
        const char* name;
        std::function<void()> show;
        Qt::Key answer;
    };
    const Kind kinds[] = {
        {"the authorisation window", [] { Authorize::Instance()->SetSudo("/usr/bin/renice 0 42"); }, Qt::Key_Escape},
        {"a question", [] { OptionDialog::Instance()->Ask("Go on?", "", "D:OK|C:Cancel", "Question", false); },
         Qt::Key_Escape},
        {"a notice", [] { fw::MsgBox("Noticed."); }, Qt::Key_Return},
    };
    testhelp::Burners burners(0);
    const int shows = 200;
    int listed = 0;
    qint64 slowest = 0;
    std::string late;
    for (int i = 0; i < shows; ++i) {
        const Kind& kind = kinds[i % 3];
        QElapsedTimer since;
        bool answered = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* top = QApplication::activeModalWidget();
            if (answered || !top || !top->isVisible()) return;
            const bool inList = listedByWindowManager(top->winId());
            if (!inList && since.elapsed() < 2000) return;
            answered = true;
            if (inList) {
                ++listed;
                slowest = std::max(slowest, since.elapsed());
            } else {
                late += std::to_string(i) + ": " + kind.name + "; ";
            }
            QTest::keyClick(top, kind.answer);
        });
        since.start();
        poll.start(5);
        kind.show();
        poll.stop();
    }
    std::printf("%d of %d listed within 2 s; the slowest after %lld ms\n", listed, shows, static_cast<long long>(slowest));
    RecordProperty("slowest_ms", static_cast<int>(slowest));
    EXPECT_EQ(listed, shows) << "not listed within 2 s: " << late;
}

} // namespace
