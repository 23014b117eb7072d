/*
 * Shows the quick reference in one of two variants. HelpWindowForm builds the window and its
 * controls from a Form, which each subclass fills with its own sizes and guide text in its
 * constructor. The guides are put together from shared passages and a few sentences of their own.
 * ShowHelpWindow picks the variant by operating mode and brings it up.
 */
#include "windows/WindowHelp.h"

#include "app/App.h"
#include "app/BundlePicture.h"
#include "platform/Text.h"
#include "windows/FileClose.h"

namespace {

// Follows kIntro in the FullMode guide alone; the other guide does not mention renicing.
const char* const kRenicing =
    "It uses the renice "
    "command to put the higest priority on the active application you are currently working in.  Open applications "
    "that are inactive will automatically be reniced to a lower priority.  Renicing is done automatically as you "
    "switch among your open applications.  You may change the renice value by selecting Preferences from the "
    "Velloran menu. ";
// The end of a paragraph in both guides, after an opening sentence that each supplies itself. A
// change here shows in both.
const char* const kSuspending =
    "Inactive applications can be set for suspension which will eliminate their CPU usage until you switch back to "
    "them.  The benefits of this are improved performance in the application you currently have active, less "
    "battery power used while mobile, and less heat produced by your computer.";
const char* const kOverride =
    "Velloran will automatically do this as long as it is running.  You may choose to override this behavior by "
    "clicking the Suspend Apps or Resume Apps buttons.  This will instantly suspend or resume all of the applications "
    "you have configured to suspend.";
const char* const kShift =
    "If you switch apps while holding the Shift key, they will not be suspended.  Activate the Caps Lock key to "
    "prevent system sleep.";
const char* const kReport =
    "Velloran's main window provides a quick report of its activities and your computer's CPU load.  The Velloran "
    "Dock icon is also updated with the number of applications that have been suspended.";
const char* const kClose =
    "Once Velloran is configured, you will see best performance by actually closing all of Velloran's windows using "
    "the Close command in the File menu.  This will reduce Velloran's CPU usage to a bare minimum.";
// Starts in lower case because each guide puts the beginning of the sentence before it. The two
// spaces at its end separate it from the sentence that is joined on.
const char* const kConfigure =
    "you must tell Velloran which applications you will want to suspend.  You do this by selecting Preferences from "
    "the Velloran menu.  You will see a box that lists the top 10 CPU load applications currently active on your "
    "computer.  Use this to guide you in deciding which applications you wish to suspend, and add them to your list "
    "with the Add button.  ";
// Brings its own leading spaces, since the sentence before it ends at the full stop in both
// guides.
const char* const kDelete =
    "  You may remove any application from the list by selecting it and clicking the Delete button.";
// Ends in two spaces, so the next sentence can be joined on directly.
const char* const kIntro = "Velloran is an application that will allow you to optimize the CPU load on your computer.  ";

// Paragraphs apart by two carriage returns, none at the end.
std::string paragraphs(const std::vector<std::string>& parts) { return fw::Join(parts, "\r\r"); }

} // namespace

// Each name must match the one used in _CreateControls0.
std::shared_ptr<fw::Label> HelpWindowForm::StaticText1() const { return controlAs<fw::Label>("StaticText1"); }
std::shared_ptr<fw::TextArea> HelpWindowForm::EditField1() const { return controlAs<fw::TextArea>("EditField1"); }
std::shared_ptr<fw::Label> HelpWindowForm::StaticText3() const { return controlAs<fw::Label>("StaticText3"); }
std::shared_ptr<fw::Label> HelpWindowForm::StaticText2() const { return controlAs<fw::Label>("StaticText2"); }

// Layout and _CreateControls0 read form_, so it has to be complete as soon as the object is
// constructed.
HelpWindowForm::HelpWindowForm(Form form) : form_(std::move(form)) {}

void HelpWindowForm::Layout() {
    setBackdrop(BundlePicture("Velloran128"));
    setTitle("Velloran Quick Reference");
    setWidth(650);
    setHeight(form_.height);
    setMinWidth(64);
    setMinHeight(64);
    setMaxWidth(32000);
    setMaxHeight(32000);
    setFrame(Document);
    setPlacement(PlacementMainScreen);
    setCloseButton(true);
    setMinimizeButton(true);
    setMaximizeButton(true);
    setResizable(true);
    setLiveResize(false);
    setVisible(true);
}

void HelpWindowForm::CreateControls() { _CreateControls0(); }

void HelpWindowForm::_CreateControls0() {
    // Gives all three labels the same plain look and returns the label for further settings, which
    // the title uses to become multiline.
    auto label = [this](const char* name, int size, int left, int top, int width, int height, const std::string& text) {
        auto l = addControl<fw::Label>(name);
        l->setTextSize(size);
        l->setBounds(left, top, width, height);
        l->setText(text);
        l->setTextColor(fw::Black);
        l->setTextAlign(fw::Label::AlignLeft);
        l->setSelectable(false);
        l->setAcceptFocus(false);
        return l;
    };
    label("StaticText1", 36, 146, 14, 195, 48, "Velloran")->setMultiline(true);

    auto guide = addControl<fw::TextArea>("EditField1");
    guide->setTextSize(12);
    // The text area ends 19 above the bottom edge in both variants: 133 + 533 = 666 of 685, and
    // 133 + 439 = 572 of 591. Change height and textHeight of a Form together to keep that margin.
    guide->setBounds(20, 133, 610, form_.textHeight);
    // Locked on all four sides, so the guide grows and shrinks with the resizable window.
    guide->setLockLeft(true);
    guide->setLockTop(true);
    guide->setLockRight(true);
    guide->setLockBottom(true);
    guide->setReadOnly(true);
    guide->setStyled(true);
    guide->setMultiline(true);
    guide->setScrollbarVertical(true);
    guide->setScrollbarHorizontal(false);
    guide->setBorder(false);
    guide->setBackColor(fw::White);
    guide->setTextColor(fw::Black);
    guide->setText(form_.guide);
    // Set after the text, so that the guide opens at its beginning.
    guide->setScrollPosition(0);

    // The notice has a width of its own in each variant, 339 or 277.
    label("StaticText3", 12, 146, 101, form_.noticeWidth, 20, VELLORAN_MAKER_NOTICE);
    label("StaticText2", 18, 146, 67, 310, 28, "A CPU Load Optimizer for OS X");
}

void HelpWindowForm::AddMenuHandlers() { AddMenuHandler("FileClose", [this] { return _FileClose_Action(); }); }

void HelpWindowForm::EnableMenuItems() { EnableFileClose(); }

// Works on the backdrop set in Layout, and does nothing if there is none.
void HelpWindowForm::Open() {
    // The shared picture: its white shows the background wherever it is drawn
    // from now on.
    if (auto picture = Backdrop()) picture->setTransparent(1);
}

bool HelpWindowForm::_FileClose_Action() {
    Close();
    return true;
}

// The values go by position: window height, text height, notice width, guide. GuideText is static,
// so it can be called here before the base class is constructed.
WindowHelp::WindowHelp() : HelpWindowForm(Form{685, 533, 339, GuideText()}) {}

std::shared_ptr<WindowHelp> WindowHelp::Instance() { return fw::Window::accessor<WindowHelp>(); }

// Eight paragraphs. Each sum begins with a std::string because two string literals or char
// pointers cannot be added to each other.
std::string WindowHelp::GuideText() {
    return paragraphs({std::string(kIntro) + kRenicing,
                       std::string("Once fully configured, Velloran also works by suspending and resuming applications "
                                   "as you switch among them.  ") +
                           kSuspending,
                       std::string("Before you can fully benefit from using Velloran, ") + kConfigure +
                           "Once added, Velloran will automatically suspend and resume them as you switch between "
                           "applications." +
                           kDelete,
                       kOverride, kShift,
                       "If you quit Velloran, all of your open applications will be returned to their normal state.",
                       kReport, kClose});
}

// Same order of values as in WindowHelp; the lower heights go with the shorter guide.
WindowHelpAppStore::WindowHelpAppStore() : HelpWindowForm(Form{591, 439, 277, GuideText()}) {}

std::shared_ptr<WindowHelpAppStore> WindowHelpAppStore::Instance() {
    return fw::Window::accessor<WindowHelpAppStore>();
}

// Seven paragraphs: the introduction runs straight into the one on suspension, where the FullMode
// guide has the text on renicing in between. Wording that differs between the variants is written
// out here, the rest comes from the shared passages.
std::string WindowHelpAppStore::GuideText() {
    return paragraphs(
        {std::string(kIntro) + "Once configured, Velloran works by suspending and resuming applications as you switch "
                               "among them.  " +
             kSuspending,
         std::string("Before you can benefit from using Velloran, ") + kConfigure +
             "Once an app is added, the next time you use it and switch out of it, Velloran will automatically "
             "suspend it.  Switching back to a suspended application will automatically resume it." +
             kDelete,
         std::string(kOverride) + "  ", kShift,
         "When you quit Velloran, all of your open applications will be returned to their normal state.", kReport,
         kClose});
}

// The mode is read on each call. Instance supplies the window, new if need be, and Show brings up
// one that is already open.
void ShowHelpWindow() {
    if (App::Instance().appStoreMode == App::FullMode) WindowHelp::Instance()->Show();
    else WindowHelpAppStore::Instance()->Show();
}
