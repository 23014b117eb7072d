// The Qt peers on a real X display managed by openbox: what only a window
// manager does (close requests, activation) reaches the model as the user's
// actions, and the application owns its X11 window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>

#include "platform/Application.h"
#include "platform/PushButton.h"
#include "platform/Services.h"
#include "platform/Window.h"
#include "platform/linux/LinuxDesktop.h"
#include "platform/qt/QtEventLoop.h"
#include "platform/qt/QtServices.h"
#include "platform/qt/QtUi.h"
#include "tests/qt_wm/QtWmFixture.h"
#include "tests/qt_wm/XTestDisplay.h"
#include "windows/OptionDialog.h"

using fw::qt_backend::widgetOf;

namespace {

class Plain : public fw::Window {
public:
    explicit Plain(std::string name) : name_(std::move(name)) {}
    std::vector<std::string> events;
    bool refuseClose = false;
    bool CancelClose(bool) override {
        events.push_back("CancelClose");
        return refuseClose;
    }
    void CloseEvent() override { events.push_back("Close"); }
    void Activate() override { events.push_back("Activate"); }
    void Deactivate() override { events.push_back("Deactivate"); }

protected:
    void Layout() override {
        setTitle(name_);
        setWidth(300);
        setHeight(200);
        setPlacement(PlacementMainScreen);
    }
    void CreateControls() override {
        auto b = addControl<fw::PushButton>("Button");
        b->setBounds(20, 20, 100, 24);
        b->setCaption(name_);
    }

private:
    std::string name_;
};

class WindowManagerQt : public QtWmFixture {
protected:
    static bool managed(fw::Window& w) {
        return waitFor([&] { return widgetOf(w)->isVisible() && widgetOf(w)->windowHandle()->isExposed(); });
    }
};

TEST_F(WindowManagerQt, ACloseRequestGoesThroughCancelCloseAndClose) {
    auto w = fw::Window::create<Plain>("Closing");
    ASSERT_TRUE(managed(*w));
    w->refuseClose = true;
    askWindowManagerToClose(widgetOf(*w)->winId());
    ASSERT_TRUE(waitFor([&] { return !w->events.empty(); }));
    QTest::qWait(50);
    EXPECT_FALSE(w->isClosed());
    EXPECT_TRUE(widgetOf(*w)->isVisible());

    w->refuseClose = false;
    w->events.clear();
    askWindowManagerToClose(widgetOf(*w)->winId());
    ASSERT_TRUE(waitFor([&] { return w->isClosed(); }));
    EXPECT_EQ(w->events, (std::vector<std::string>{"CancelClose", "Close"}));
    EXPECT_FALSE(widgetOf(*w)->isVisible());
}

TEST_F(WindowManagerQt, ActivationByTheWindowManagerBringsTheWindowToTheFront) {
    class App : public fw::Application {};
    App app;
    auto back = fw::Window::create<Plain>("Back");
    auto front = fw::Window::create<Plain>("Front");
    ASSERT_TRUE(managed(*back));
    ASSERT_TRUE(managed(*front));
    askWindowManagerToActivate(widgetOf(*front)->winId());
    ASSERT_TRUE(waitFor([&] { return widgetOf(*front)->isActiveWindow(); }));
    EXPECT_EQ(fw::Window::frontWindow(), front);
    EXPECT_TRUE(waitFor([&] { return app.isActive(); }));

    QTest::qWait(300); // what the window manager still had to say
    back->events.clear();
    front->events.clear();
    askWindowManagerToActivate(widgetOf(*back)->winId());
    ASSERT_TRUE(waitFor([&] { return fw::Window::frontWindow() == back; }));
    EXPECT_EQ(back->events, std::vector<std::string>{"Activate"});
    EXPECT_EQ(front->events, std::vector<std::string>{"Deactivate"});
}

TEST_F(WindowManagerQt, TheApplicationOwnsAnX11WindowOfItsClassEvenWithNoneShown) {
    const auto classes = windowClassesOfProcess(long(::getpid()), fw::linux_backend::kApplicationMarkerProperty);
    EXPECT_NE(std::find(classes.begin(), classes.end(), "Velloran"), classes.end());
}

// Pixels of the dialog's own drawing found where it lies in the screenshot.
int samePixels(const QImage& shot, const QImage& content, const QRect& inside) {
    int same = 0;
    for (int y = 0; y < content.height(); ++y)
        for (int x = 0; x < content.width(); ++x) same += shot.pixel(inside.x() + x, inside.y() + y) == content.pixel(x, y);
    return same;
}

// Colours of the title bar above the dialog (the screenshot's 10-pixel margin left out).
int titleColours(const QImage& shot, const QRect& inside) {
    QSet<QRgb> colours;
    for (int y = 10; y < inside.y(); ++y)
        for (int x = inside.x(); x < inside.x() + inside.width(); ++x) colours.insert(shot.pixel(x, y));
    return int(colours.size());
}

bool drawnInAFrame(const QImage& shot, const QImage& content, const QRect& inside) {
    return !shot.isNull() && !content.isNull() && shot.rect().contains(inside) && inside.y() > 10 + 10 &&
           samePixels(shot, content, inside) > content.width() * content.height() * 95 / 100 &&
           titleColours(shot, inside) > 2;
}

TEST_F(WindowManagerQt, ScreenshotOfTheOptionDialogInItsFrame) {
    const QString path = QStringLiteral(VELLORAN_BINARY_DIR "/screenshots/option-dialog-openbox.png");
    QDir().mkpath(QStringLiteral(VELLORAN_BINARY_DIR "/screenshots"));
    QFile::remove(path);
    QImage content; // the dialog as it draws itself
    QRect inside;   // where that lies in the screenshot
    QTimer::singleShot(0, [&] {
        std::shared_ptr<OptionDialog> d;
        QElapsedTimer asked;
        asked.start();
        waitFor([&] {
            d = std::dynamic_pointer_cast<OptionDialog>(fw::Window::frontWindow());
            if (d && d->isModal() && !widgetOf(*d)->windowHandle()->isExposed() && asked.elapsed() > 2000) {
                askToMapAgain(widgetOf(*d)->winId());
                asked.restart();
            }
            return d && d->isModal() && widgetOf(*d)->windowHandle()->isExposed();
        });
        ASSERT_TRUE(d);
        QWidget* w = widgetOf(*d);
        // The window manager frames the dialog and draws the frame some time
        // after the dialog shows: the screen is taken until it holds both.
        QImage shot;
        QElapsedTimer framing;
        framing.start();
        waitFor([&] {
            QTest::qWait(50);
            // Shown to Qt but neither framed nor on screen for a while: the
            // map request went unheard on a loaded machine; it is asked again.
            if (framing.elapsed() > 2000) {
                askToMapAgain(w->winId());
                framing.restart();
            }
            const QRect frame = w->frameGeometry().adjusted(-10, -10, 10, 10);
            shot = QGuiApplication::primaryScreen()
                       ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                       .toImage()
                       .convertToFormat(QImage::Format_RGB32);
            content = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
            inside = QRect(w->geometry().topLeft() - frame.topLeft(), w->size());
            return drawnInAFrame(shot, content, inside);
        });
        EXPECT_TRUE(shot.save(path));
        QTest::keyClick(w, Qt::Key_Return);
    });
    EXPECT_EQ(OptionDialog::Instance()->Ask("Velloran can suspend the applications you do not use while they are in the "
                                            "background.\rDo you want to choose them now?",
                                            "Note", "D:OK|Auto Configure|C:Cancel", "Velloran", false),
              "OK");

    // The screenshot holds the dialog, drawn as it draws itself, inside a
    // frame the window manager drew: a title bar above it that is more than
    // one flat colour.
    const QImage shot = QImage(path).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shot.isNull());
    ASSERT_FALSE(content.isNull());
    ASSERT_TRUE(shot.rect().contains(inside)) << inside.x() << "," << inside.y();
    EXPECT_GT(samePixels(shot, content, inside), content.width() * content.height() * 95 / 100);
    ASSERT_GT(inside.y(), 10 + 10) << "no title bar above the dialog";
    EXPECT_GT(titleColours(shot, inside), 2);
}

} // namespace
