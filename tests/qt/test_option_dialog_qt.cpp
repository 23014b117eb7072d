// The option dialog on real widgets: real fonts lay it out, real keys and
// clicks answer it.
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <vector>

#include "platform/MsgBox.h"
#include "platform/qt/QtUi.h"
#include "tests/qt/QtFixture.h"
#include "windows/OptionDialog.h"

using fw::qt_backend::widgetOf;

namespace {

class OptionDialogQt : public QtFixture {
protected:
    // Keys go to the focused widget if it lies inside the dialog, as real typing would. With no
    // focus, or focus in another window, they go to the dialog's own widget.
    static QWidget* keyTarget(OptionDialog& d) {
        QWidget* top = widgetOf(d);
        QWidget* focus = QApplication::focusWidget();
        return focus && top->isAncestorOf(focus) ? focus : top;
    }
};

TEST_F(OptionDialogQt, AnswersReturnEscapeAndClicksWithTheCaption) {
    // One way to answer the dialog: how labels a failure, act runs while the dialog is modal and
    // has to end it, and expected is the caption Ask() must return.
    struct Case {
        const char* how;
        std::function<void(OptionDialog&)> act;
        std::string expected;
    };
    // In the option string "D:" marks the default button and "C:" the cancel button, and neither
    // prefix is part of the answer. Buttons count from 0 in string order, so OptionButton(1) is
    // "Auto Configure".
    const std::vector<Case> cases = {
        {"Return", [](OptionDialog& d) { QTest::keyClick(keyTarget(d), Qt::Key_Return); }, "OK"},
        {"Enter", [](OptionDialog& d) { QTest::keyClick(keyTarget(d), Qt::Key_Enter); }, "OK"},
        {"Escape", [](OptionDialog& d) { QTest::keyClick(keyTarget(d), Qt::Key_Escape); }, "Cancel"},
        {"click", [](OptionDialog& d) { QTest::mouseClick(widgetOf(*d.OptionButton(1)), Qt::LeftButton); },
         "Auto Configure"},
        {"click", [](OptionDialog& d) { QTest::mouseClick(widgetOf(*d.OptionButton(0)), Qt::LeftButton); }, "OK"},
    };
    for (const auto& c : cases) {
        // Has to be arranged before Ask(), which does not return until the dialog is answered.
        whenModal<OptionDialog>(c.act);
        EXPECT_EQ(OptionDialog::Instance()->Ask("Go on?", "Note", "D:OK|Auto Configure|C:Cancel", "", false), c.expected)
            << c.how;
        // No window may outlive its answer, so that each case starts with none open.
        EXPECT_EQ(fw::WindowCount(), 0) << c.how;
    }
}

TEST_F(OptionDialogQt, LaysItselfOutWithTheRealFontsAndShowsTheModelsGeometry) {
    whenModal<OptionDialog>([](OptionDialog& d) {
        const QFontMetrics fm(fw::qt_backend::qtFont(d.OptionButton(0)->font()));
        // The loop ends at the first index for which OptionButton() yields null, so it needs no
        // button count.
        for (int i = 0; auto b = d.OptionButton(i); ++i) {
            QWidget* w = widgetOf(*b);
            EXPECT_EQ(w->geometry(), QRect(b->Left(), b->Top(), b->Width(), b->Height())) << b->Caption();
            // The caption must fit with at least 24 pixels to spare: text 100 pixels wide needs a
            // button of 124 or more. The long caption asked for below makes a fixed design width
            // fail here.
            EXPECT_GE(b->Width(), fm.horizontalAdvance(QString::fromStdString(b->Caption())) + 24) << b->Caption();
            EXPECT_EQ(static_cast<QPushButton*>(w)->text().toStdString(), b->Caption());
        }
        EXPECT_TRUE(static_cast<QPushButton*>(widgetOf(*d.OptionButton(0)))->isDefault());
        EXPECT_EQ(widgetOf(d)->windowTitle(), "Question");
        EXPECT_EQ(widgetOf(d)->size(), QSize(d.Width(), d.Height()));
        EXPECT_TRUE(widgetOf(d)->isModal());
        QTest::keyClick(widgetOf(d), Qt::Key_Escape);
    });
    const std::string longCaption = "A much longer caption than the design allows for";
    EXPECT_EQ(OptionDialog::Instance()->Ask("Go on?", "", "D:OK|" + longCaption + "|C:Cancel", "Question", false),
              "Cancel");
}

TEST_F(OptionDialogQt, ScreenshotOfThreeButtonsAndTwoParagraphs) {
    const QString dir = QStringLiteral(VELLORAN_BINARY_DIR "/screenshots");
    const QString path = dir + "/option-dialog.png";
    QDir().mkpath(dir);
    // Without this, a failed save could leave the picture of an earlier run to be checked in its
    // place.
    QFile::remove(path);
    std::vector<QRect> buttons;
    QRect messageArea;
    whenModal<OptionDialog>([&](OptionDialog& d) {
        auto* label = static_cast<QLabel*>(widgetOf(*d.MessageText()));
        // The message separates its two paragraphs with "\r", and the label must show that as
        // exactly one newline.
        EXPECT_EQ(label->text().count('\n'), 1);
        EXPECT_TRUE(widgetOf(d)->grab().save(path));
        // The rectangles are copied while the dialog is open, because the click below ends it and
        // only the saved picture is examined afterwards.
        for (int i = 0; auto b = d.OptionButton(i); ++i) buttons.push_back(widgetOf(*b)->geometry());
        messageArea = label->geometry();
        QTest::mouseClick(widgetOf(*d.OptionButton(2)), Qt::LeftButton);
    });
    const std::string message =
        "Velloran can suspend the applications you do not use while they are in the background, so that they "
        "take no processor time.\rDo you want to choose the applications to suspend now?";
    EXPECT_EQ(OptionDialog::Instance()->Ask(message, "Caution", "D:OK|Auto Configure|C:Cancel", "Velloran", false),
              "Cancel");

    const QImage shot(path);
    ASSERT_FALSE(shot.isNull());
    // The caution icon is drawn in the icon canvas (10, 10, 42 x 42): not
    // all of it is the window's background.
    const QRgb background = shot.pixel(5, 5);
    int drawn = 0;
    for (int y = 10; y < 52; ++y)
        for (int x = 10; x < 52; ++x) drawn += shot.pixel(x, y) != background;
    EXPECT_GT(drawn, 100);
    // Three buttons, each drawn where the model put it; text in the message's
    // place, in both its halves (the paragraphs).
    auto drawnIn = [&](const QRect& r) {
        int n = 0;
        // QRect's right() and bottom() are the last pixels inside the rectangle, hence "<=".
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) n += shot.pixel(x, y) != background;
        return n;
    };
    ASSERT_EQ(buttons.size(), 3u);
    // More than a tenth of the area must differ from the background: a button of 80 x 20 has 1600
    // pixels and needs over 160.
    for (const QRect& b : buttons) EXPECT_GT(drawnIn(b), b.width() * b.height() / 10) << b.x();
    // Halving rounds down, so for a height of 33 each half covers 16 rows and the last row is left
    // out.
    const QRect top(messageArea.x(), messageArea.y(), messageArea.width(), messageArea.height() / 2);
    EXPECT_GT(drawnIn(top), 100);
    EXPECT_GT(drawnIn(top.translated(0, messageArea.height() / 2)), 100);
}

TEST_F(OptionDialogQt, MessageBoxInsideAQuestionReturnsToIt) {
    // A notice raised from a button's handler runs its own nested loop.
    whenModal<OptionDialog>([](OptionDialog& d) {
        // The timer is started first because MsgBox() blocks. It fires inside the box's nested
        // loop, when the box is the active modal widget, and its Return closes the box and not the
        // question.
        QTimer::singleShot(20, [] {
            if (auto* box = QApplication::activeModalWidget()) QTest::keyClick(box, Qt::Key_Return);
        });
        fw::MsgBox("Noticed.");
        // Reached only once the box is gone. The question must still be open and take this Return
        // as its default, "OK".
        QTest::keyClick(widgetOf(d), Qt::Key_Return);
    });
    EXPECT_EQ(OptionDialog::Instance()->Ask("Go on?", "", "D:OK|C:Cancel", "", false), "OK");
}

} // namespace
