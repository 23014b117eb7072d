/*
 * Builds the About window and makes two of its labels behave as links. Entering or leaving a link
 * sets its underline and its flag together, and MouseDown opens whichever link has its flag set.
 * Deactivate clears both, so neither stays armed while the window is in the background.
 */
#include "windows/WindowAbout.h"

#include "app/BundlePicture.h"
#include "platform/MsgBox.h"
#include "windows/FileClose.h"

namespace {
constexpr fw::Color kLinkColor = fw::RGB(24, 34, 205);
} // namespace

std::shared_ptr<WindowAbout> WindowAbout::Instance() { return fw::Window::accessor<WindowAbout>(); }

void WindowAbout::Layout() {
    setTitle("About Velloran");
    setWidth(250);
    setHeight(325);
    setFrame(Document);
    setCloseButton(true);
    setMinimizeButton(true);
    setMaximizeButton(false);
    setResizable(false);
    setPlacement(PlacementDefault);
    setVisible(true);
}

void WindowAbout::CreateControls() { _CreateControls0(); }

void WindowAbout::_CreateControls0() {
    auto canvas = addControl<fw::Canvas>("Canvas1");
    canvas->setBounds(55, 4, 148, 144);
    canvas->setAcceptFocus(false);
    canvas->setBackdrop(BundlePicture("makerlogo"));

    // Returns the label so that the two links can be given their colour and pointer handlers
    // afterwards.
    auto label = [this](const char* name, int left, int top, int width, int height, const std::string& text, int size,
                        int align) {
        auto l = addControl<fw::Label>(name);
        l->setBounds(left, top, width, height);
        l->setText(text);
        l->setTextSize(size);
        l->setTextAlign(align);
        l->setTextColor(fw::Black);
        l->setAcceptFocus(false);
        return l;
    };
    label("StaticText1", 15, 168, 209, 20, "Velloran", 12, fw::Label::AlignLeft);
    label("StaticText8", 15, 187, 209, 20, "A CPU Load Optimizer for OS X", 12, fw::Label::AlignLeft);
    label("StaticText2", 15, 212, 58, 12, "HomePage:", 9, fw::Label::AlignCenter);
    // The angle brackets are for display; lOpenLink takes them off again.
    auto web = label("webtext", 77, 212, 155, 12, std::string("<") + VELLORAN_HOMEPAGE + ">", 9, fw::Label::AlignLeft);
    // Must follow the helper, which colours each label black.
    web->setTextColor(kLinkColor);
    web->onMouseEnter = [this] { webtext_MouseEnter(); };
    web->onMouseExit = [this] { webtext_MouseExit(); };
    label("StaticText5", 15, 229, 58, 12, "Email:", 9, fw::Label::AlignCenter);
    // The scheme is part of the shown text, so that what remains without the brackets is a
    // complete address to open.
    auto mail = label("mailtext", 77, 229, 155, 12, std::string("<mailto:") + VELLORAN_CONTACT_MAIL + ">", 9,
                      fw::Label::AlignLeft);
    mail->setTextColor(kLinkColor);
    mail->onMouseEnter = [this] { mailtext_MouseEnter(); };
    mail->onMouseExit = [this] { mailtext_MouseExit(); };
    label("StaticText6", 15, 246, 219, 12, VELLORAN_MAKER_NOTICE, 9, fw::Label::AlignLeft);
    label("StaticText7", 15, 263, 209, 12, "All rights reserved.", 9, fw::Label::AlignLeft);
    // The version is a literal and has to be changed here by hand.
    label("StaticText9", 213, 293, 32, 12, "1.1.11", 9, fw::Label::AlignLeft);
}

// The name has to match the item that EnableFileClose looks up, or the command stays without
// effect here.
void WindowAbout::AddMenuHandlers() { AddMenuHandler("FileClose", [this] { return _FileClose_Action(); }); }

void WindowAbout::EnableMenuItems() { EnableFileClose(); }

bool WindowAbout::_FileClose_Action() {
    Close();
    return true;
}

// The accessors find controls by name, so these strings must stay equal to the ones given in
// _CreateControls0.
std::shared_ptr<fw::Canvas> WindowAbout::Canvas1() const { return controlAs<fw::Canvas>("Canvas1"); }
std::shared_ptr<fw::Label> WindowAbout::StaticText1() const { return controlAs<fw::Label>("StaticText1"); }
std::shared_ptr<fw::Label> WindowAbout::StaticText8() const { return controlAs<fw::Label>("StaticText8"); }
std::shared_ptr<fw::Label> WindowAbout::StaticText2() const { return controlAs<fw::Label>("StaticText2"); }
std::shared_ptr<fw::Label> WindowAbout::webtext() const { return controlAs<fw::Label>("webtext"); }
std::shared_ptr<fw::Label> WindowAbout::StaticText5() const { return controlAs<fw::Label>("StaticText5"); }
std::shared_ptr<fw::Label> WindowAbout::mailtext() const { return controlAs<fw::Label>("mailtext"); }
std::shared_ptr<fw::Label> WindowAbout::StaticText6() const { return controlAs<fw::Label>("StaticText6"); }
std::shared_ptr<fw::Label> WindowAbout::StaticText7() const { return controlAs<fw::Label>("StaticText7"); }
std::shared_ptr<fw::Label> WindowAbout::StaticText9() const { return controlAs<fw::Label>("StaticText9"); }

// The one place that changes a link's state, which keeps the underline and the flag in step.
void WindowAbout::lHover(fw::Label& link, bool& flag, bool over) {
    link.setUnderline(over);
    flag = over;
}

void WindowAbout::webtext_MouseEnter() { lHover(*webtext(), webflag, true); }

void WindowAbout::webtext_MouseExit() { lHover(*webtext(), webflag, false); }

void WindowAbout::mailtext_MouseEnter() { lHover(*mailtext(), mailflag, true); }

void WindowAbout::mailtext_MouseExit() { lHover(*mailtext(), mailflag, false); }

// Treats both links as left, whether or not the pointer was over them; a press that comes later
// then needs a new MouseEnter to open anything.
void WindowAbout::Deactivate() {
    webtext_MouseExit();
    mailtext_MouseExit();
}

// Ignores the coordinates and goes by the flags, so it depends on the enter and exit events having
// arrived. A press elsewhere in the window finds both flags false and opens nothing.
bool WindowAbout::MouseDown(int, int) {
    if (webflag) lOpenLink(*webtext());
    if (mailflag) lOpenLink(*mailtext());
    return false;
}

// "<mailto:name>" becomes "mailto:name". Text without both brackets is passed on unchanged, and
// the length test comes first so that an empty text is not read at its front.
void WindowAbout::lOpenLink(const fw::Label& link) {
    std::string address = link.Text();
    if (address.size() >= 2 && address.front() == '<' && address.back() == '>') address = address.substr(1, address.size() - 2);
    fw::ShowURL(address);
}
