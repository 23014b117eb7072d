/*
 * Sets up, sizes and runs a modal question. Ask keeps the question in members, lets three setup
 * steps fit the window to it, and waits in ShowModal until a press records its caption and hides
 * the dialog. The setup order matters: the buttons may widen the window, the icon decides where
 * the message starts, and the message then sets the final height from both.
 */
#include "windows/OptionDialog.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/MsgBox.h"
#include "platform/Services.h"
#include "platform/Text.h"
#include "platform/UiBackend.h"
#include "windows/OptionButtons.h"

namespace {

// Starting size only: SetupButtons may widen the window and SetupText replaces the height.
constexpr int kWidth = 304;
constexpr int kHeight = 99;
// Paragraphs of a message end in a carriage return; line feeds are not counted as breaks.
constexpr char kCR = '\r';

} // namespace

// The right and bottom locks matter to the setup steps, which resize the window after the buttons
// are placed and rely on them moving along.
OptionDialogButton::OptionDialogButton() {
    setTextSize(12);
    setBounds(224, 69, 69, 20);
    setLockLeft(false);
    setLockTop(false);
    setLockRight(true);
    setLockBottom(true);
}

void OptionDialogButton::Action() {
    if (auto dialog = std::dynamic_pointer_cast<OptionDialog>(window())) dialog->OptionButton_Action(*this);
}

OptionDialog::OptionDialog() = default;

// asking_ is set by Ask and not cleared afterwards, so one dialog serves one question and is
// passed over here from then on.
std::shared_ptr<OptionDialog> OptionDialog::Instance() {
    for (auto& w : fw::Window::openWindows())
        if (auto d = std::dynamic_pointer_cast<OptionDialog>(w); d && !d->asking_) return d;
    return fw::Window::create<OptionDialog>();
}

void OptionDialog::Layout() {
    setWidth(kWidth);
    setHeight(kHeight);
    setFrame(MovableModal);
    setCloseButton(false);
    setMinimizeButton(false);
    setMaximizeButton(false);
    setResizable(false);
    setPlacement(PlacementDefault);
    setTitle("Untitled");
    // Stays hidden until Ask has finished the setup and calls ShowModal.
    setVisible(false);
}

void OptionDialog::CreateControls() { _CreateControls0(); }

void OptionDialog::_CreateControls0() {
    // Button 0 exists from the start and is the model for font and height; SetupButtons adds the
    // others.
    addControl<OptionDialogButton>("OptionButton", 0);

    auto canvas = addControl<fw::Canvas>("IconCanvas");
    canvas->setBounds(10, 10, 42, 42);
    canvas->setLockLeft(false);
    canvas->setLockTop(false);
    canvas->setAcceptFocus(false);
    // The raw pointer keeps the canvas from owning itself through its own callback.
    canvas->onPaint = [this, c = canvas.get()](fw::Graphics& g) { IconCanvas_Paint(*c, g); };

    auto text = addControl<fw::Label>("MessageText");
    text->setBounds(62, 13, 229, 45);
    text->setLockLeft(false);
    text->setLockTop(false);
    text->setMultiline(true);
    text->setTextSize(12);
    text->setTextColor(fw::Black);
}

std::shared_ptr<OptionDialogButton> OptionDialog::OptionButton(int index) const {
    return controlAs<OptionDialogButton>("OptionButton", index);
}

std::shared_ptr<fw::Canvas> OptionDialog::IconCanvas() const { return controlAs<fw::Canvas>("IconCanvas"); }

std::shared_ptr<fw::Label> OptionDialog::MessageText() const { return controlAs<fw::Label>("MessageText"); }

// Indices run from 0 without gaps, so the size of the set is the next free index.
std::shared_ptr<OptionDialogButton> OptionDialog::newOptionButton() {
    return addControl<OptionDialogButton>("OptionButton", controlSetCount("OptionButton"));
}

std::string OptionDialog::Ask(const std::string& message, const std::string& icon, const std::string& buttons,
                              const std::string& title, bool beep) {
    // Keeps the dialog alive until Ask returns. It is declared before closeAtEnd and so destroyed
    // after it, which means Close still works on a living object.
    auto keep = std::static_pointer_cast<OptionDialog>(shared_from_this());
    asking_ = true;
    // A question that fails while set up or shown still takes its dialog away,
    // so the next question starts from a fresh one.
    struct CloseAtEnd {
        OptionDialog* dialog;
        ~CloseAtEnd() {
            try {
                dialog->Close();
            } catch (...) {
                // Nothing of the dialog's own runs on close; never throw from here.
            }
        }
    } closeAtEnd{this};

    MyMessage = message;
    MyIcon = icon;
    MyButtons = buttons;
    setTitle(title);
    SetupButtons();
    SetupIcon();
    SetupText();
    if (beep) fw::Beep();
    ShowModal();
    // The caption is copied out before closeAtEnd closes the dialog. It is empty if the modal wait
    // ended without a press.
    return ButtonPushed;
}

void OptionDialog::SetupButtons() {
    auto first = OptionButton(0);
    // Without a spec there is still one button to press, left at its design size and place.
    if (MyButtons.empty()) {
        first->setCaption("Error!");
        return;
    }
    const auto entries = ParseButtonSpec(MyButtons);
    std::vector<std::shared_ptr<OptionDialogButton>> buttons{first};
    for (size_t k = 1; k < entries.size(); ++k) buttons.push_back(newOptionButton());
    for (size_t k = 0; k < entries.size(); ++k) {
        if (entries[k].cancel) buttons[k]->setCancel(true);
        if (entries[k].isDefault) buttons[k]->setDefault(true);
        buttons[k]->setCaption(entries[k].caption);
    }

    // All buttons share one height, taken from the font of the first: text height plus 6, but not
    // less than its present height.
    const int h = std::max(TextHeight(first->TextFont(), first->TextSize(), first->Bold(), first->Italic(),
                                      first->Underline()) + 6,
                           first->Height());
    // Works inward from the right edge, so the first entry ends up rightmost. In a window 304
    // wide, three buttons of 69 get their left edges at 223, 142 and 61. Captions that need more
    // than 69 with 24 of padding widen their button.
    int x = Width();
    for (auto& b : buttons) {
        b->setHeight(h);
        b->setTop(Height() - h - 12);
        const int w = StringWidth(b->Caption(), b->TextFont(), b->TextSize(), b->Bold(), b->Italic()) + 24;
        if (b->Width() < w) b->setWidth(w);
        b->setLeft(x - b->Width() - 12);
        x = b->Left();
    }
    // The buttons are anchored to the right edge: widening moves them along.
    if (x < 12) setWidth(Width() + std::abs(x) + 12);
}

// The three named icons are drawn straight by the paint handler and need no picture. Other text is
// read as a resource number, and if no icon comes back MyIcon becomes "NoGot", the mark on which
// the paint handler draws its text instead.
void OptionDialog::SetupIcon() {
    auto canvas = IconCanvas();
    canvas->setBounds(10, 10, 42, 42);
    if (MyIcon.empty()) {
        // SetupText reads this visibility and moves the message into the free space.
        canvas->setVisible(false);
        return;
    }
    if (fw::EqualsCI(MyIcon, "Note") || fw::EqualsCI(MyIcon, "Stop") || fw::EqualsCI(MyIcon, "Caution")) return;
    TheIcon = fw::uiBackend().colorIcon(int(fw::Val(MyIcon)));
    if (TheIcon) TheIcon->setTransparent(1);
    else MyIcon = "NoGot";
}

void OptionDialog::IconCanvas_Paint(fw::Canvas&, fw::Graphics& g) {
    if (fw::EqualsCI(MyIcon, "Note")) g.DrawNoteIcon(0, 0);
    else if (fw::EqualsCI(MyIcon, "Stop")) g.DrawStopIcon(0, 0);
    else if (fw::EqualsCI(MyIcon, "Caution")) g.DrawCautionIcon(0, 0);
    else if (!fw::EqualsCI(MyIcon, "NoGot")) g.DrawPicture(TheIcon, 0, 0);
    else {
        g.TextFont = "Geneva";
        g.TextSize = 9;
        g.Bold = true;
        g.ForeColor = fw::Black;
        g.DrawString("Oops! No Icon", 1, g.TextHeight(), 30);
    }
}

void OptionDialog::SetupText() {
    auto label = MessageText();
    auto canvas = IconCanvas();
    // Beside the icon the message starts at 10 + 42 + 10 = 62, without it at 10. In a window 304
    // wide that gives it 232 or 284.
    label->setLeft(canvas->Visible() ? canvas->Left() + canvas->Width() + 10 : 10);
    label->setTop(10);
    label->setWidth(Width() - label->Left() - 10);
    label->setHeight(canvas->Height());

    const int paragraphs = int(std::count(MyMessage.begin(), MyMessage.end(), kCR)) + 1;
    const double width =
        StringWidth(MyMessage, label->TextFont(), label->TextSize(), label->Bold(), label->Italic());
    // Estimates the lines from the width of the whole message, plus one for each carriage return.
    // A width of 500 in a label of 232 gives 3, and one return makes it 4.
    const int lines = int(std::ceil(width / label->Width())) + (paragraphs - 1);
    const int needed =
        TextHeight(label->TextFont(), label->TextSize(), label->Bold(), label->Italic(), label->Underline()) * lines;
    if (label->Height() < needed) label->setHeight(needed);

    // The 30 is 10 above the message, 8 between it and the buttons and 12 below them. A message of
    // 42 over buttons of 20 gives a height of 92.
    setHeight(label->Height() + OptionButton(0)->Height() + 30);
    label->setText(MyMessage);
}

// The window's graphics object keeps its settings between calls, so the font is set in full before
// each measurement.
int OptionDialog::StringWidth(const std::string& text, const std::string& fontName, int size, bool bold,
                              bool italic) {
    auto& g = graphics();
    g.Bold = bold;
    g.Italic = italic;
    g.TextSize = size;
    g.TextFont = fontName;
    return g.StringWidth(text);
}

int OptionDialog::TextHeight(const std::string& fontName, int size, bool bold, bool italic, bool underline) {
    auto& g = graphics();
    g.Bold = bold;
    g.Italic = italic;
    g.Underline = underline;
    g.TextSize = size;
    g.TextFont = fontName;
    return g.TextHeight();
}

void OptionDialog::OptionButton_Action(OptionDialogButton& button) {
    // Stored before Hide, because Ask returns it once ShowModal comes back.
    ButtonPushed = button.Caption();
    Hide();
}
