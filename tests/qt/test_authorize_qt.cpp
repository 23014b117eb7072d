// The authorisation window on real widgets: both heights shown and saved as
// screenshots, the masked password, and Control-period as its cancel button.
//
// The simulated shell first: Qt defines "forever" as a macro.
#include "platform/sim/SimShell.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "authorize/Authorize.h"
#include "platform/qt/QtUi.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimKeychain.h"
#include "platform/sim/SimSystem.h"
#include "tests/qt/QtFixture.h"

using fw::qt_backend::widgetOf;

namespace {

// Drives the Authorize window through real widgets while a scripted shell answers the commands
// behind it. The constructor replaces the shell, system, desktop and keychain. The tests queue
// their clicks and keys with whenModal and whenMessageBox, then call SetSudo, which blocks until
// those have closed the window.
class AuthorizeQt : public QtFixture {
protected:
    std::shared_ptr<fw::sim::SimShell> shell = std::make_shared<fw::sim::SimShell>();

    AuthorizeQt() {
        // Real windows; the rest of the world simulated.
        auto& s = fw::services();
        // s refers to the installed set itself, so these assignments take effect at once and the
        // Qt loop and UI from the base constructor stay in place.
        s.shell = shell;
        s.system = std::make_shared<fw::sim::SimSystem>();
        s.desktop = std::make_shared<fw::sim::SimDesktop>();
        s.keychain = std::make_shared<fw::sim::SimKeychain>();
        // Matches a whole command line, not a part of it. The line is captured by copy because the
        // predicate is used long after this call has returned.
        auto exact = [this](const std::string& line) -> fw::sim::SimShell::Reply& {
            return shell->onMatch([line](const std::string& l) { return l == line; });
        };
        exact("/usr/bin/id").output("uid=501(admin) gid=20(staff) groups=20(staff),80(admin)\n");
        exact("/usr/bin/whoami").output("admin\n");
        // The full name stands on the line after its key. It is the name the window is expected to
        // propose, while the login name is admin.
        exact("/usr/bin/dscl . -read /Users/admin RealName").output("RealName:\n Ada Admin\n");
    }

    // Runs act on the message box as soon as one shows.
    void whenMessageBox(std::function<void(QMessageBox&)> act, int tries = 200) {
        // Looks again every 5 ms. With tries at 200 that makes 201 looks, about one second, before
        // the test is failed.
        QTimer::singleShot(5, [this, act, tries] {
            // The box is a plain QMessageBox, so it is sought through Qt and not through
            // fw::Window::frontWindow as whenModal does.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible()) {
                act(*box);
                return;
            }
            if (tries > 0) whenMessageBox(act, tries - 1);
            else ADD_FAILURE() << "no message box came";
        });
    }

    static QString shotPath(const char* name) {
        const QString dir = QStringLiteral(VELLORAN_BINARY_DIR "/screenshots");
        QDir().mkpath(dir);
        return dir + "/" + name;
    }
};

TEST_F(AuthorizeQt, BothHeightsAreShownAndSavedAndControlPeriodCancels) {
    const QString closedShot = shotPath("authorize-window.png");
    const QString openShot = shotPath("authorize-window-details.png");
    // Pictures left by an earlier run would otherwise satisfy the checks at the end even if
    // nothing was saved this time.
    QFile::remove(closedShot);
    QFile::remove(openShot);
    auto a = Authorize::Instance();
    a->SetTimeOut(0);
    bool acted = false;
    // Queued before SetSudo is called: that call does not return while the window is up, so the
    // steps have to run from inside its loop.
    whenModal<Authorize>([&](Authorize& w) {
        acted = true;
        QWidget* top = widgetOf(w);
        EXPECT_EQ(top->windowTitle(), "Authenticate");
        EXPECT_EQ(top->size(), QSize(420, 176));
        auto* name = static_cast<QLineEdit*>(widgetOf(*w.Namefield()));
        auto* password = static_cast<QLineEdit*>(widgetOf(*w.PasswordField()));
        EXPECT_EQ(name->text(), "Ada Admin") << "the proposed name";
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        EXPECT_EQ(w.focus(), w.PasswordField()) << "the password is what remains to type";
        QTest::keyClicks(password, "secret");
        EXPECT_EQ(w.PasswordField()->Text(), "secret");
        settle();
        EXPECT_TRUE(top->grab().save(closedShot));

        QTest::mouseClick(widgetOf(*w.DisclosureTriangle1()), Qt::LeftButton);
        settle();
        // Opening the details adds 49 to the height, 176 + 49 = 225, and leaves the width alone.
        EXPECT_EQ(top->size(), QSize(420, 225));
        auto* details = static_cast<QLabel*>(widgetOf(*w.DetailsField()));
        EXPECT_TRUE(details->isVisible());
        EXPECT_TRUE(details->text().contains("/usr/bin/sudo /usr/bin/renice 0 4242")) << details->text().toStdString();
        EXPECT_TRUE(top->grab().save(openShot));

        // Control-period from the focused field: the cancel button.
        QTest::keyClick(password, Qt::Key_Period, Qt::ControlModifier);
    });
    // The whole script above runs within this call; false is the answer to a cancelled window.
    EXPECT_FALSE(a->SetSudo("/usr/bin/renice 0 4242"));
    EXPECT_TRUE(acted);
    EXPECT_FALSE(a->Visible());
    EXPECT_EQ(a->PasswordField()->Text(), "") << "Cancel forgets what was typed";
    EXPECT_EQ(a->Height(), 176) << "and closes the details";

    const QImage closed(closedShot), open(openShot);
    ASSERT_FALSE(closed.isNull());
    ASSERT_FALSE(open.isNull());
    EXPECT_EQ(closed.size() / closed.devicePixelRatio(), QSize(420, 176));
    EXPECT_EQ(open.size() / open.devicePixelRatio(), QSize(420, 225));
    a->Close();
}

TEST_F(AuthorizeQt, AFailureMessageGivesTheWindowItsActivationBack) {
    // su refuses the password.
    shell->on("/usr/bin/su ").echo(false).output("Password:").waitLine([](const std::string&) {
        return std::string("\r\nsu: Authentication failure\r\n");
    }).echo(true).exit(1);
    auto a = Authorize::Instance();
    a->SetTimeOut(0);
    std::string message;
    // Starts as something other than empty, so that the empty value expected at the end proves the
    // field was really read.
    QString nameAfter, passwordAfter = "unset";
    whenModal<Authorize>([&](Authorize& w) {
        auto* name = static_cast<QLineEdit*>(widgetOf(*w.Namefield()));
        auto* password = static_cast<QLineEdit*>(widgetOf(*w.PasswordField()));
        // With the proposed name selected, typing replaces it instead of adding to it.
        name->selectAll();
        QTest::keyClicks(name, "admin");
        QTest::keyClicks(password, "wrong");
        EXPECT_EQ(w.Namefield()->Text(), "admin");
        // Armed before the click on OK, since the message box opens its own loop inside that
        // click.
        whenMessageBox([&](QMessageBox& box) {
            message = box.text().toStdString();
            box.button(QMessageBox::Ok)->click();
        });
        QTest::mouseClick(widgetOf(*w.OkayButton()), Qt::LeftButton);
        settle();
        // Read before Cancel is pressed, because cancelling clears the password too and would hide
        // whether the refusal had done so.
        nameAfter = name->text();
        passwordAfter = password->text();
        // The refusal leaves the window open, so it takes this click to end SetSudo.
        QTest::mouseClick(widgetOf(*w.CancelButton()), Qt::LeftButton);
    });
    EXPECT_FALSE(a->SetSudo("/usr/bin/renice 0 4242"));
    EXPECT_EQ(message, "Login incorrect.");
    EXPECT_EQ(nameAfter, "Ada Admin") << "the name proposed again";
    EXPECT_EQ(passwordAfter, "") << "the rejected password gone from the field";
    a->Close();
}

} // namespace
