// Modal windows under openbox beside a CPU burner on every core: shown and
// answered again and again, each reaches the window manager's client list
// within 2 s every time.
#include "tests/qt_wm/ProductModals.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "tests/helpers/burners.h"
#include "tests/qt_wm/QtWmFixture.h"
#include "tests/qt_wm/XTestDisplay.h"

namespace {

class ModalUnderLoad : public QtWmFixture {
protected:
    ModalUnderLoad() { simulateAdministratorsSystem(); }
};

TEST_F(ModalUnderLoad, TwoHundredModalWindowsBesideABurnerOnEveryCoreAreEachListedWithinTwoSeconds) {
    const auto kinds = productModals();
    testhelp::Burners burners(0);
    const int shows = 200;
    int listed = 0;
    qint64 slowest = 0;
    std::string late;
    for (int i = 0; i < shows; ++i) {
        // The kinds take turns: with 3 of them, show 4 would use kinds[1]. The list must not be
        // empty, since the remainder divides by its size.
        const ProductModal& kind = kinds[i % kinds.size()];
        QElapsedTimer since;
        bool answered = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* top = QApplication::activeModalWidget();
            if (answered || !top || !top->isVisible()) return;
            const bool inList = listedByWindowManager(top->winId());
            // A window not yet listed gets another look at the next tick; from 2000 ms on it
            // counts as late but is still answered, so the remaining shows go on.
            if (!inList && since.elapsed() < 2000) return;
            // Set before the key is sent, so that a tick arriving while the window still closes
            // cannot count the same show twice.
            answered = true;
            if (inList) {
                ++listed;
                slowest = std::max(slowest, since.elapsed());
            } else {
                late += std::to_string(i) + ": " + kind.name + "; ";
            }
            QTest::keyClick(top, kind.answer);
        });
        // Clock and poll start before the window is shown, because the answer comes from the timer
        // while show() is still running. The time measured thus includes building the window.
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
