/*
 * Checks the option dialog by asking questions in a simulated world and comparing both the
 * returned caption and the layout seen on screen. An answer, a key press or a button caption, has
 * to be queued on the simulated UI before the question is asked, because the call blocks until the
 * dialog is answered. While the dialog is up, a modal hook copies its title, sizes, buttons,
 * message and icon into a list, which the tests read after the call has returned. The expected
 * positions are worked out from the same text metrics the simulation uses.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/sim/SimWorld.h"
#include "windows/OptionDialog.h"

using fw::sim::SimUi;

namespace {

// What the dialog showed while it was up.
struct ButtonView {
    // SetUp fills this struct by position, so the order of the fields is part of the contract:
    // swapping two of the integers would still compile and would mix up, say, left and top.
    std::string caption;
    int left, top, width, height;
    bool isDefault, isCancel;
};
// Holds copies, not pointers to controls, because the dialog is closed by the time a test looks at
// them. The icon keeps its default value when the canvas was hidden.
struct Shown {
    std::string title;
    int width = 0, height = 0;
    std::vector<ButtonView> buttons; // by index: field 1 first
    bool iconVisible = false;
    int textLeft = 0, textTop = 0, textWidth = 0, textHeight = 0;
    std::string text;
    fw::Graphics icon;
};

class OptionDialogTest : public ::testing::Test {
protected:
    fw::sim::SimWorld world;
    // One entry for each dialog, in the order they went modal. Tests that ask in a loop clear it
    // first so that index 0 is the current question.
    std::vector<Shown> shown;

    void SetUp() override {
        world.ui->onModal = [this](fw::Window& w) {
            // The reference form of the cast throws if some other kind of window goes modal, so a
            // stray window can't be recorded as a question.
            auto& d = dynamic_cast<OptionDialog&>(w);
            Shown s;
            s.title = d.Title();
            s.width = d.Width();
            s.height = d.Height();
            // The dialog gives no button count here; the loop stops at the first index for which
            // OptionButton returns null.
            for (int i = 0; auto b = d.OptionButton(i); ++i)
                s.buttons.push_back({b->Caption(), b->Left(), b->Top(), b->Width(), b->Height(), b->Default(),
                                     b->Cancel()});
            s.iconVisible = d.IconCanvas()->Visible();
            auto t = d.MessageText();
            s.textLeft = t->Left();
            s.textTop = t->Top();
            s.textWidth = t->Width();
            s.textHeight = t->Height();
            s.text = t->Text();
            // Rendering replays what the canvas would paint into a list of drawing operations,
            // which the icon test inspects one by one.
            if (s.iconVisible) s.icon = d.IconCanvas()->render();
            shown.push_back(std::move(s));
        };
    }

    std::string ask(const std::string& buttons, const std::string& message = "Go on?", const std::string& icon = "",
                    const std::string& title = "", bool beep = false) {
        return OptionDialog::Instance()->Ask(message, icon, buttons, title, beep);
    }

    // Buttons are one line of text high plus 6 (at least 20).
    static int buttonHeight() { return std::max(SimUi::height(12) + 6, 20); }
    // The caption's rounded text width plus 24, but never under 69. "Cancel" gives 43 + 24 = 67
    // and so stays at 69, while 14 characters give 101 + 24 = 125.
    static int buttonWidth(const std::string& caption) {
        return std::max(69, SimUi::width(caption.size(), 12) + 24);
    }
};

TEST_F(OptionDialogTest, DefaultAndCancelStandRightToLeftAndAnswerReturnAndEscape) {
    world.ui->answerKey(fw::Key::Return);
    EXPECT_EQ(ask("D:OK|C:Cancel"), "OK");
    world.ui->answerKey(fw::Key::Escape);
    EXPECT_EQ(ask("D:OK|C:Cancel"), "Cancel");
    world.ui->answerButton("Cancel");
    EXPECT_EQ(ask("D:OK|C:Cancel"), "Cancel");

    const Shown& s = shown.at(0);
    const int h = buttonHeight();
    ASSERT_EQ(s.buttons.size(), 2u);
    const ButtonView& ok = s.buttons.at(0);
    const ButtonView& cancel = s.buttons.at(1);
    EXPECT_EQ(ok.caption, "OK");
    EXPECT_TRUE(ok.isDefault);
    EXPECT_FALSE(ok.isCancel);
    EXPECT_EQ(cancel.caption, "Cancel");
    EXPECT_TRUE(cancel.isCancel);
    EXPECT_FALSE(cancel.isDefault);
    // A row 12 above the bottom edge, the first field 12 from the right edge,
    // each further one 12 left of the one before.
    EXPECT_EQ(s.width, 304);
    // Both buttons are 69 wide, so OK starts at 304 - 12 - 69 = 223 and Cancel at 223 - 12 - 69 =
    // 142. That is well clear of the left edge, and the window keeps its 304.
    EXPECT_EQ(ok.left + ok.width, s.width - 12);
    EXPECT_EQ(cancel.left + cancel.width, ok.left - 12);
    for (const auto& b : s.buttons) {
        EXPECT_EQ(b.height, h);
        EXPECT_EQ(b.top + b.height, s.height - 12);
        EXPECT_EQ(b.width, 69);
    }
}

TEST_F(OptionDialogTest, AMiddleButtonWithALongCaptionIsWidenedAndHasNoRole) {
    world.ui->answerButton("Auto Configure");
    EXPECT_EQ(ask("D:OK|Auto Configure|C:Cancel"), "Auto Configure");
    const auto& b = shown.at(0).buttons;
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[1].caption, "Auto Configure");
    EXPECT_FALSE(b[1].isDefault || b[1].isCancel);
    // At 125 wide this button takes the row down to 304 - 81 - 137 - 81 = 5, so the window widens
    // as well. The position checks below compare neighbours and hold at either width.
    EXPECT_EQ(b[1].width, buttonWidth("Auto Configure"));
    EXPECT_GT(b[1].width, 69);
    EXPECT_EQ(b[1].left + b[1].width, b[0].left - 12);
    EXPECT_EQ(b[2].left + b[2].width, b[1].left - 12);
    EXPECT_TRUE(b[2].isCancel);
}

TEST_F(OptionDialogTest, AnEmptyButtonSpecGivesTheLoneErrorButtonAtItsDesignPlace) {
    world.ui->answerKey(fw::Key::Return); // no default button: Return does nothing
    world.ui->answerKey(fw::Key::Escape); // nor Escape
    world.ui->answerButton("Error!");
    EXPECT_EQ(ask(""), "Error!");
    const Shown& s = shown.at(0);
    ASSERT_EQ(s.buttons.size(), 1u);
    const ButtonView& b = s.buttons.at(0);
    EXPECT_EQ(b.caption, "Error!");
    EXPECT_FALSE(b.isDefault || b.isCancel);
    EXPECT_EQ(b.width, 69);
    EXPECT_EQ(b.height, 20);
    // This button keeps margins of 11 and 10, where a button built from a field gets 12 and 12.
    EXPECT_EQ(s.width - (b.left + b.width), 11);
    EXPECT_EQ(s.height - (b.top + b.height), 10);
    EXPECT_EQ(b.top - (s.textTop + s.textHeight), 10); // 10 below the message
    // The 30 is made of 10 above the message, 10 between message and button, and 10 below the
    // button.
    EXPECT_EQ(s.height, 42 + 20 + 30);
}

TEST_F(OptionDialogTest, RolePrefixesAreReadAsTheyStand) {
    struct Case {
        std::string buttons, caption;
        bool isDefault, isCancel;
    };
    // A prefix is one character followed by a colon. It is removed from the caption whatever the
    // character is, but only C and D, in either case and either order, give a role. "Say: hi"
    // stays whole because its colon isn't the second character.
    const Case cases[] = {
        {"C:D:Both", "Both", true, true},
        {"d:c:both", "both", true, true},
        {"d:ok", "ok", true, false},
        {"c:no", "no", false, true},
        {"X:Plain", "Plain", false, false},
        {"::Colon", "Colon", false, false},
        {"\xC3\xA9:Accent", "Accent", false, false}, // a two-byte first character goes whole
        {"D:", "", true, false},
        {"Say: hi", "Say: hi", false, false},
        {"a", "a", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buttons);
        shown.clear();
        world.ui->answerButton(c.caption);
        EXPECT_EQ(ask(c.buttons), c.caption);
        ASSERT_EQ(shown.at(0).buttons.size(), 1u);
        EXPECT_EQ(shown.at(0).buttons.at(0).isDefault, c.isDefault);
        EXPECT_EQ(shown.at(0).buttons.at(0).isCancel, c.isCancel);
    }
    // One button holding both roles answers Return and Escape alike.
    world.ui->answerKey(fw::Key::Escape);
    EXPECT_EQ(ask("D:C:Done"), "Done");
}

TEST_F(OptionDialogTest, ATrailingBarAddsAButtonWithAnEmptyCaption) {
    world.ui->answerButton("");
    // The answer is the caption itself, so an empty string is a proper result here. An empty field
    // after a bar makes a button, unlike a wholly empty spec.
    EXPECT_EQ(ask("D:OK|"), "");
    ASSERT_EQ(shown.at(0).buttons.size(), 2u);
    EXPECT_EQ(shown.at(0).buttons.at(1).caption, "");
    EXPECT_EQ(shown.at(0).buttons.at(1).width, 69);
}

TEST_F(OptionDialogTest, TooWideARowWidensTheWindowByAbsXPlus12) {
    // 69 + 12, 69 + 12, then a 14-character caption: round(14 * 7.2) + 24 = 125,
    // + 12: the row needs 299, so x = 304 - 299 = 5 and the window grows by 17.
    const std::string fourteen = "Fourteen chars";
    ASSERT_EQ(buttonWidth(fourteen), 125);
    world.ui->answerButton("A");
    ask("A|B|" + fourteen);
    EXPECT_EQ(shown.at(0).width, 304 + 17);
    // The boundary: a 13-character caption is 118 wide, the row needs 292,
    // x = 12 and the window keeps its width.
    const std::string thirteen = "Thirteen char";
    ASSERT_EQ(buttonWidth(thirteen), 118);
    world.ui->answerButton("A");
    ask("A|B|" + thirteen);
    EXPECT_EQ(shown.at(1).width, 304);
    EXPECT_EQ(shown.at(1).buttons.at(2).left, 12);

    for (const std::string buttons : {"OK|Cancel", "A|B|C", "A|B|Nineteen characters",
                                   "A much longer caption here|Another long caption|OK"}) {
        SCOPED_TRACE(buttons);
        shown.clear();
        const std::string first = buttons.substr(0, buttons.find('|'));
        world.ui->answerButton(first);
        EXPECT_EQ(ask(buttons), first);
        int x = 304;
        size_t start = 0;
        for (;;) {
            const size_t bar = buttons.find('|', start);
            // Each button uses its own width plus a gap of 12. For the last field the length is
            // npos, which makes substr take the rest of the string.
            x -= buttonWidth(buttons.substr(start, bar == std::string::npos ? bar : bar - start)) + 12;
            if (bar == std::string::npos) break;
            start = bar + 1;
        }
        const Shown& s = shown.at(0);
        EXPECT_EQ(s.width, x < 12 ? 304 + std::abs(x) + 12 : 304);
        // The row keeps its place against the right edge.
        EXPECT_EQ(s.buttons.at(0).left + s.buttons.at(0).width, s.width - 12);
        // For "A|B|Nineteen characters" x is 304 - 81 - 81 - 173 = -31, so the window grows by 43
        // and the last button lands at 12. With a positive x under 12, such as 5, the shift is 17
        // and it lands at 22.
        EXPECT_EQ(s.buttons.back().left, x < 12 ? x + std::abs(x) + 12 : x);
        // The message fills the width the buttons left it.
        EXPECT_EQ(s.textWidth, s.width - 10 - 10); // no icon: the message starts at 10
    }
}

TEST_F(OptionDialogTest, IconsChooseWhatTheCanvasDrawsAndWhereTheMessageStarts) {
    world.ui->answerButton("OK");
    ask("OK", "msg", "");
    EXPECT_FALSE(shown.at(0).iconVisible);
    EXPECT_EQ(shown.at(0).textLeft, 10);
    EXPECT_EQ(shown.at(0).textWidth, 304 - 10 - 10);

    // The mixed spellings show that icon names are matched without regard to case.
    for (const std::string icon : {"note", "STOP", "Caution"}) {
        world.ui->answerButton("OK");
        ask("OK", "msg", icon);
    }
    ASSERT_EQ(shown.size(), 4u);
    const fw::DrawOp::Kind kinds[] = {fw::DrawOp::NoteIcon, fw::DrawOp::StopIcon, fw::DrawOp::CautionIcon};
    // Entry 0 is the question without an icon, hence the offset of one.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(shown.at(i + 1).iconVisible);
        EXPECT_EQ(shown.at(i + 1).textLeft, 62);
        ASSERT_EQ(shown.at(i + 1).icon.ops().size(), 1u);
        EXPECT_EQ(shown.at(i + 1).icon.ops()[0].kind, kinds[i]);
        EXPECT_EQ(shown.at(i + 1).icon.ops()[0].x, 0);
    }

    // Not a number: icon 0, which the application doesn't have.
    shown.clear();
    world.ui->answerButton("OK");
    ask("OK", "msg", "abc");
    ASSERT_EQ(shown.at(0).icon.ops().size(), 1u);
    const fw::DrawOp& oops = shown.at(0).icon.ops()[0];
    EXPECT_EQ(oops.kind, fw::DrawOp::DrawText);
    EXPECT_EQ(oops.text, "Oops! No Icon");
    EXPECT_EQ(oops.font, (fw::Font{"Geneva", 9, true, false, false}));
    EXPECT_EQ(oops.x, 1);
    EXPECT_EQ(oops.y, SimUi::height(9));
    EXPECT_EQ(oops.width, 30);
    EXPECT_EQ(oops.lines, (std::vector<std::string>{"Oops!", "No", "Icon"}));

    // A colour icon that exists is drawn full size and made transparent.
    auto picture = std::make_shared<fw::Picture>(32, 32);
    world.ui->colorIcons[128] = picture;
    shown.clear();
    world.ui->answerButton("OK");
    ask("OK", "msg", "128");
    ASSERT_EQ(shown.at(0).icon.ops().size(), 1u);
    EXPECT_EQ(shown.at(0).icon.ops()[0].kind, fw::DrawOp::DrawPicture);
    // Compares the shared pointers, so the canvas must draw this very picture, not a copy. That is
    // also why the transparency set by the dialog can be seen through the test's own pointer.
    EXPECT_EQ(shown.at(0).icon.ops()[0].picture, picture);
    EXPECT_EQ(picture->Transparent(), 1);
}

TEST_F(OptionDialogTest, TheMessageGrowsOnlyWhenItsEstimatedLinesNeedMoreThan42) {
    const int h = buttonHeight();
    // The label is 304 - 62 - 10 = 232 wide; a character is 7.2 wide.
    struct Case {
        std::string message;
        int labelHeight;
    };
    // The whole message, returns included, is measured as one run and divided by 232, a started
    // line counting as full; each carriage return then adds a line. At 16 a line, three lines need
    // 48 and pass the minimum of 42, while two need only 32.
    const Case cases[] = {
        {"One line.", 42},
        {"a\rb", 42},                                   // 1 + 1 lines: 32
        {"a\rb\rc", 48},                                // 1 + 2 lines
        {"a\rb\rc\rd", 64},                             // 1 + 3 lines
        {std::string(70, 'x'), 48},                     // 504 / 232 -> 3 lines
        {std::string(70, 'x') + "\r" + "y", 64},        // 518 / 232 -> 3, + 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        shown.clear();
        world.ui->answerButton("OK");
        // The icon matters to the numbers: without it the label would be 284 wide, and 70
        // characters would be estimated at two lines instead of three.
        ask("OK", c.message, "Note");
        const Shown& s = shown.at(0);
        EXPECT_EQ(s.textHeight, c.labelHeight);
        // Here the 30 is 10 above the message, 8 between message and buttons, and 12 below the
        // buttons.
        EXPECT_EQ(s.height, c.labelHeight + h + 30);
        EXPECT_EQ(s.textTop, 10);
        EXPECT_EQ(s.buttons.at(0).top - (s.textTop + s.textHeight), 8);
        EXPECT_EQ(s.text, c.message);
    }
}

TEST_F(OptionDialogTest, TitleBeepAndAFreshDialogForEveryQuestion) {
    world.ui->answerButton("Three");
    ask("One|Two|Three", "msg", "", "", true);
    EXPECT_EQ(shown.at(0).title, ""); // the design title never shows
    EXPECT_EQ(world.ui->beeps, 1);
    EXPECT_EQ(fw::WindowCount(), 0); // closed once answered

    world.ui->answerButton("Yes");
    ask("Yes", "msg", "", "Second");
    // The three buttons of the question before must not carry over into this one.
    ASSERT_EQ(shown.at(1).buttons.size(), 1u);
    EXPECT_EQ(shown.at(1).buttons.at(0).caption, "Yes");
    EXPECT_EQ(shown.at(1).width, 304);
    EXPECT_EQ(shown.at(1).title, "Second");
    // Still one, since the second question didn't ask for a beep.
    EXPECT_EQ(world.ui->beeps, 1);
}

TEST_F(OptionDialogTest, AQuestionRaisedWhileAnotherIsOpenGetsItsOwnDialog) {
    std::string inner;
    // The outer question's modal loop runs the posted call, which asks again.
    world.loop->post([&] { inner = OptionDialog::Instance()->Ask("Inner?", "", "D:Yes|C:No", "", false); });
    world.ui->answerKey(fw::Key::Escape); // answers the inner question
    world.ui->answerKey(fw::Key::Return); // then the outer one
    // Had the outer dialog taken the Escape, this would return "Cancel"; the two different results
    // show which dialog received which key.
    EXPECT_EQ(ask("D:OK|C:Cancel|Later", "Outer?"), "OK");
    EXPECT_EQ(inner, "No");
    ASSERT_EQ(shown.size(), 2u);
    // The outer dialog is recorded first, because the hook runs before its loop gets to the posted
    // call.
    EXPECT_EQ(shown.at(0).buttons.size(), 3u);
    EXPECT_EQ(shown.at(1).buttons.size(), 2u);
    EXPECT_EQ(shown.at(1).buttons.at(1).caption, "No");
    EXPECT_EQ(fw::WindowCount(), 0);
}

TEST_F(OptionDialogTest, AnUnansweredQuestionFailsAtOnceNamingItsButtons) {
    // With no answer queued, Ask throws instead of waiting for ever, and the message carries the
    // title and the captions without their prefixes.
    try {
        ask("D:OK|C:Cancel", "msg", "", "Really?");
        FAIL() << "an unanswered question returned";
    } catch (const fw::HarnessFailure& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("Really?"), std::string::npos) << what;
        EXPECT_NE(what.find("[OK] [Cancel]"), std::string::npos) << what;
    }
    // The failed question took its dialog away.
    EXPECT_EQ(fw::WindowCount(), 0);
    // A later question must work as usual after the exception has passed through Ask.
    world.ui->answerButton("Fine");
    EXPECT_EQ(ask("Fine"), "Fine");
}

} // namespace
