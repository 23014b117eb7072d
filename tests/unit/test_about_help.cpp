// The About window's links and the quick reference of each operating mode.
#include <gtest/gtest.h>

#include "app/BundlePicture.h"
#include "platform/MsgBox.h"
#include "platform/Text.h"
#include "tests/unit/AppFixture.h"
#include "windows/WindowAbout.h"
#include "windows/WindowHelp.h"

namespace {

using Strings = std::vector<std::string>;
// GoogleTest builds this fixture anew for each test, and the simulated world is a member of it, so
// the counts of opened addresses and shown messages below begin at zero in every test.
class AboutHelpTest : public AppFixture {};

} // namespace

// The hover handlers and the press work together through flags: entering a link underlines it and
// arms its flag, and a press on the window opens the address of the link that is armed.
TEST_F(AboutHelpTest, ALinkUnderlinesUnderThePointerAndOpensWithAPress) {
    auto about = WindowAbout::Instance();
    auto web = about->webtext();
    auto mail = about->mailtext();
    // The angle brackets belong to the label only; the address recorded after a press comes
    // without them, while mailto: is part of both.
    EXPECT_EQ(web->Text(), std::string("<") + VELLORAN_HOMEPAGE + ">");
    EXPECT_EQ(mail->Text(), std::string("<mailto:") + VELLORAN_CONTACT_MAIL + ">");
    EXPECT_EQ(web->TextColor(), fw::RGB(24, 34, 205));
    EXPECT_FALSE(web->Underline());
    EXPECT_NE(about->Canvas1()->Backdrop(), nullptr) << "the maker's logo in the bundle";

    // A press with no link under the pointer opens nothing.
    about->userMouseDown(10, 10);
    EXPECT_EQ(world.ui->urls, Strings{});

    web->userMouseEnter();
    EXPECT_TRUE(web->Underline());
    EXPECT_TRUE(about->webflag);
    about->userMouseDown(100, 215);
    EXPECT_EQ(world.ui->urls, Strings{VELLORAN_HOMEPAGE});
    web->userMouseExit();
    EXPECT_FALSE(web->Underline());
    // The same point that opened the homepage a moment ago now opens nothing, so the armed link
    // decides, not the coordinates of the press.
    about->userMouseDown(100, 215);
    EXPECT_EQ(world.ui->urls.size(), 1u);

    mail->userMouseEnter();
    about->userMouseDown(100, 232);
    ASSERT_EQ(world.ui->urls.size(), 2u);
    EXPECT_EQ(world.ui->urls.back(), std::string("mailto:") + VELLORAN_CONTACT_MAIL);

    // Another window in front: both links plain, nothing armed until the
    // pointer enters one again.
    auto other = fw::Window::create<fw::Window>();
    // No exit handler ran for the mail link here: losing the front place alone has to clear the
    // underline and the flag.
    EXPECT_FALSE(mail->Underline());
    EXPECT_FALSE(about->mailflag);
    // Coming back to the front must not arm the link again, or a press meant only to activate the
    // window could open the mail address.
    about->userActivate();
    about->userMouseDown(100, 232);
    EXPECT_EQ(world.ui->urls.size(), 2u);
    EXPECT_TRUE(world.ui->messages.empty());
}

TEST_F(AboutHelpTest, AnAddressNoProgramTakesIsToldToTheUser) {
    // The simulated desktop now refuses addresses, so the press has to end in one message, and it
    // must name the address for the user.
    world.ui->urlsFail = true;
    auto about = WindowAbout::Instance();
    about->webtext()->userMouseEnter();
    about->userMouseDown(100, 215);
    ASSERT_EQ(world.ui->messages.size(), 1u);
    EXPECT_NE(world.ui->messages[0].find(VELLORAN_HOMEPAGE), std::string::npos) << world.ui->messages[0];
}

TEST_F(AboutHelpTest, AboutIsOneWindowUntilClosedAndThenComesFresh) {
    auto about = WindowAbout::Instance();
    // Leaves a link armed and underlined on purpose, so that the checks on the fresh window can
    // tell a new state from one carried over.
    about->webtext()->userMouseEnter();
    EXPECT_EQ(WindowAbout::Instance(), about);
    EXPECT_TRUE(about->runMenuHandler("FileClose"));
    EXPECT_TRUE(about->isClosed());
    auto fresh = WindowAbout::Instance();
    EXPECT_NE(fresh, about);
    EXPECT_FALSE(fresh->webflag);
    EXPECT_FALSE(fresh->webtext()->Underline());
    // The second way to close: the first window went through the menu handler, this one through
    // the user's close action.
    fresh->userClose();
    EXPECT_TRUE(fresh->isClosed());
}

TEST_F(AboutHelpTest, TheModeChoosesTheQuickReference) {
    app->appStoreMode = App::FullMode;
    ShowHelpWindow();
    auto full = fw::Window::find<WindowHelp>();
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(fw::Window::find<WindowHelpAppStore>(), nullptr);
    EXPECT_EQ(fw::Window::frontWindow(), full);
    // Closed before the loop, so that finding no full guide there shows that the other modes did
    // not open one.
    full->Close();
    // The store guide is not closed between the passes; it stays open for the check on bringing it
    // to the front.
    for (int mode : {App::SuspendOnlyMode, App::StoreBuildMode}) {
        app->appStoreMode = mode;
        ShowHelpWindow();
        EXPECT_EQ(fw::Window::find<WindowHelp>(), nullptr) << mode;
        ASSERT_NE(fw::Window::find<WindowHelpAppStore>(), nullptr) << mode;
    }
    // The same window, brought to the front.
    auto store = fw::Window::find<WindowHelpAppStore>();
    auto other = fw::Window::create<fw::Window>();
    // The mode is still the one from the last pass of the loop, so this call concerns the store
    // guide again, now behind the other window.
    ShowHelpWindow();
    EXPECT_EQ(fw::Window::frontWindow(), store);
}

TEST_F(AboutHelpTest, TheGuidesReadAsWrittenForEachMode) {
    const std::string full = WindowHelp::GuideText();
    const std::string store = WindowHelpAppStore::GuideText();
    const Strings fullParagraphs = fw::Split(full, "\r\r");
    const Strings storeParagraphs = fw::Split(store, "\r\r");
    // Assertions rather than expectations, because the indexing below would run past the end if a
    // paragraph were missing.
    ASSERT_EQ(fullParagraphs.size(), 8u);
    ASSERT_EQ(storeParagraphs.size(), 7u);
    EXPECT_NE(full.back(), '\r');
    EXPECT_EQ(fullParagraphs[0].find("Velloran is an application that will allow you to optimize the CPU load on your "
                                     "computer.  It uses the renice command"),
              0u);
    EXPECT_EQ(fullParagraphs[0].back(), ' ');
    EXPECT_EQ(fullParagraphs[1].find("Once fully configured, Velloran also works by suspending"), 0u);
    // The store guide merges the full guide's first two paragraphs into one: its own opening, then
    // the second paragraph from "Inactive" on. Were that word gone from the full text, substr
    // would throw and the test would fail there.
    EXPECT_EQ(storeParagraphs[0], "Velloran is an application that will allow you to optimize the CPU load on your "
                                  "computer.  Once configured, Velloran works by suspending and resuming applications "
                                  "as you switch among them.  " +
                                      fullParagraphs[1].substr(fullParagraphs[1].find("Inactive")));
    EXPECT_EQ(storeParagraphs[1].find("Before you can benefit from using Velloran"), 0u);
    EXPECT_NE(storeParagraphs[1].find("Switching back to a suspended application will automatically resume it.  You "
                                      "may remove"),
              std::string::npos);
    EXPECT_EQ(fullParagraphs[2].find("Before you can fully benefit"), 0u);
    EXPECT_NE(fullParagraphs[2].find("Once added, Velloran will automatically suspend and resume them as you switch "
                                     "between applications.  You may remove"),
              std::string::npos);
    // After the merged opening, store paragraph n matches full paragraph n + 1. This one differs
    // by two trailing spaces, which count in the exact comparison.
    EXPECT_EQ(storeParagraphs[2], fullParagraphs[3] + "  ");
    EXPECT_EQ(storeParagraphs[3], fullParagraphs[4]);
    EXPECT_EQ(fullParagraphs[5].find("If you quit Velloran"), 0u);
    EXPECT_EQ(storeParagraphs[4].find("When you quit Velloran"), 0u);
    EXPECT_EQ(storeParagraphs[5], fullParagraphs[6]);
    EXPECT_EQ(storeParagraphs[6], fullParagraphs[7]);
    // Each double return leaves one empty piece between two paragraphs, so 8 paragraphs give 8 + 7
    // = 15 pieces; a stray single return would add another.
    EXPECT_EQ(fw::Split(full, "\r").size(), 15u) << "no carriage return but between paragraphs";
}

TEST_F(AboutHelpTest, OnlyTheTextAreaFollowsAResizeAndThePictureTurnsTransparentForEveryone) {
    auto help = WindowHelp::Instance();
    EXPECT_EQ(help->Width(), 650);
    EXPECT_EQ(help->Height(), 685);
    EXPECT_EQ(help->EditField1()->Height(), 533);
    EXPECT_EQ(help->StaticText3()->Width(), 339);
    EXPECT_EQ(help->EditField1()->Text(), WindowHelp::GuideText());
    ASSERT_NE(help->Backdrop(), nullptr);
    // The shared picture, transparent from the first help window on.
    EXPECT_EQ(help->Backdrop(), BundlePicture("Velloran128"));
    EXPECT_EQ(BundlePicture("Velloran128")->Transparent(), 1);
    help->userResize(800, 500);
    EXPECT_EQ(help->EditField1()->Width(), 760);
    // The text area gives up 133 + 19 = 152 of the height at any size: 685 - 152 = 533 when
    // opened, 348 here, and 591 - 152 = 439 in the store guide.
    EXPECT_EQ(help->EditField1()->Height(), 500 - 133 - 19);
    EXPECT_EQ(help->StaticText1()->Left(), 146);
    EXPECT_EQ(help->StaticText2()->Top(), 67);
    EXPECT_EQ(help->StaticText3()->Width(), 339);

    auto store = WindowHelpAppStore::Instance();
    EXPECT_EQ(store->Height(), 591);
    EXPECT_EQ(store->EditField1()->Height(), 439);
    EXPECT_EQ(store->StaticText3()->Width(), 277);
    EXPECT_TRUE(store->runMenuHandler("FileClose"));
    EXPECT_TRUE(store->isClosed());
    // The two guides are separate windows, so closing one from its menu leaves the other open.
    EXPECT_FALSE(help->isClosed());
}
