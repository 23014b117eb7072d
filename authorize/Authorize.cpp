// The authorisation window: its form and handlers, the credentials it holds
// and the reset timer that forgets them, the console line and the own
// process's name and id.
#include "authorize/Authorize.h"

#include <cctype>
#include <climits>

#include "app/App.h"
#include "app/BundlePicture.h"
#include "platform/Application.h"
#include "platform/Date.h"
#include "platform/MsgBox.h"
#include "platform/ProcessMBS.h"
#include "platform/Services.h"
#include "platform/Shell.h"
#include "platform/SystemBackend.h"
#include "platform/Text.h"
#include "platform/Utf8.h"

namespace {

// The details label spans 178 to 218 from the top: a height of 176 hides it, 225 shows it with 7
// to spare.
constexpr int kClosedHeight = 176;
constexpr int kOpenHeight = 225;

} // namespace

void AuthorizeResetTimer::Action() {
    // The timer holds no credentials itself; it passes the event to its window, and does nothing
    // when that is not an Authorize.
    if (auto w = std::dynamic_pointer_cast<Authorize>(window())) w->ResetTimer_Action();
}

Authorize::Authorize() = default;

std::shared_ptr<Authorize> Authorize::Instance() { return fw::Window::accessor<Authorize>(); }

bool Authorize::IsPlainAccountName(const std::string& name) {
    // A leading "-" would make su, id or dscl read the name as an option.
    if (name.empty() || name.size() > 32 || name[0] == '-') return false;
    // Bytes are taken as unsigned because std::isalnum is undefined for negative values. The limit
    // of 0x80 keeps out bytes that a locale might count as letters.
    for (unsigned char c : name)
        if (!(std::isalnum(c) && c < 0x80) && c != '_' && c != '.' && c != '-') return false;
    return true;
}

// The form.

void Authorize::Layout() {
    setTitle("Authenticate");
    setFrame(MovableModal);
    setWidth(420);
    setHeight(kClosedHeight);
    setPlacement(PlacementParent);
    setCloseButton(false);
    setMinimizeButton(false);
    setMaximizeButton(false);
    setResizable(false);
    // The instance also serves callers that only want the credentials, so it starts hidden;
    // GetLogin shows it when the user has to be asked.
    setVisible(false);
}

void Authorize::CreateControls() { _CreateControls0(); }

// Each control is registered under a string name, and the accessors further down look it up by
// that same string. A name changed here must be changed there too.
void Authorize::_CreateControls0() {
    auto textField = [this](const std::string& name, int top) {
        auto f = addControl<fw::TextField>(name);
        f->setBounds(99, top, 301, 22);
        f->setTextSize(12);
        f->setBorder(true);
        f->setAlignment(0);
        return f;
    };
    auto label = [this](const std::string& name, int left, int top, int width, const std::string& text, int align) {
        auto l = addControl<fw::Label>(name);
        l->setBounds(left, top, width, 20);
        l->setTextSize(12);
        l->setText(text);
        l->setTextAlign(align);
        return l;
    };
    auto button = [this](const std::string& name, int left, const std::string& caption) {
        auto b = addControl<fw::PushButton>(name);
        b->setBounds(left, 141, 69, 20);
        b->setTextSize(12);
        b->setCaption(caption);
        return b;
    };

    auto name = textField("Namefield", 68);
    name->onOpen = [this] { Namefield_Open(); };
    textField("PasswordField", 102)->setPassword(true);
    label("StaticText1", 78, 26, 321, "An Administrator's name and password are required.", fw::Label::AlignLeft);
    auto ok = button("OkayButton", 330, "OK");
    ok->setDefault(true);
    ok->onAction = [this] { OkayButton_Action(); };
    label("StaticText2", 35, 67, 52, "Name:", fw::Label::AlignRight);
    label("StaticText3", 21, 99, 66, "Password:", fw::Label::AlignRight);
    auto cancel = button("CancelButton", 249, "Cancel");
    cancel->setCancel(true);
    cancel->onAction = [this] { CancelButton_Action(); };

    auto timer = addControl<AuthorizeResetTimer>("ResetTimer");
    // The timer stays off until credentials are held; SetResetTimer replaces this period before it
    // starts the timer.
    timer->setMode(fw::Timer::ModeOff);
    timer->setPeriod(1000);

    auto canvas = addControl<fw::Canvas>("Canvas1");
    canvas->setBounds(20, 14, 32, 32);
    canvas->setAcceptFocus(false);
    if (ProgramConfig::Running().showsAuthorizePicture) canvas->setBackdrop(BundlePicture("Velloran32"));
    canvas->onPaint = [this](fw::Graphics& g) { Canvas1_Paint(g); };

    auto details = label("StaticText4", 46, 141, 60, "Details", fw::Label::AlignLeft);
    details->onMouseDown = [this](int x, int y) { return StaticText4_MouseDown(x, y); };

    auto triangle = addControl<fw::DisclosureTriangle>("DisclosureTriangle1");
    triangle->setBounds(21, 144, 12, 12);
    triangle->setFacing(fw::DisclosureTriangle::FacingRight);
    triangle->setAcceptFocus(false);
    triangle->onAction = [this] { DisclosureTriangle1_Action(); };

    auto field = addControl<fw::Label>("DetailsField");
    field->setBounds(20, 178, 380, 40);
    field->setMultiline(true);
    field->setTextSize(9);
    field->setText("*");
}

std::shared_ptr<fw::TextField> Authorize::Namefield() const { return controlAs<fw::TextField>("Namefield"); }
std::shared_ptr<fw::TextField> Authorize::PasswordField() const { return controlAs<fw::TextField>("PasswordField"); }
std::shared_ptr<fw::Label> Authorize::StaticText1() const { return controlAs<fw::Label>("StaticText1"); }
std::shared_ptr<fw::PushButton> Authorize::OkayButton() const { return controlAs<fw::PushButton>("OkayButton"); }
std::shared_ptr<fw::Label> Authorize::StaticText2() const { return controlAs<fw::Label>("StaticText2"); }
std::shared_ptr<fw::Label> Authorize::StaticText3() const { return controlAs<fw::Label>("StaticText3"); }
std::shared_ptr<fw::PushButton> Authorize::CancelButton() const { return controlAs<fw::PushButton>("CancelButton"); }
std::shared_ptr<AuthorizeResetTimer> Authorize::ResetTimer() const { return controlAs<AuthorizeResetTimer>("ResetTimer"); }
std::shared_ptr<fw::Canvas> Authorize::Canvas1() const { return controlAs<fw::Canvas>("Canvas1"); }
std::shared_ptr<fw::Label> Authorize::StaticText4() const { return controlAs<fw::Label>("StaticText4"); }
std::shared_ptr<fw::DisclosureTriangle> Authorize::DisclosureTriangle1() const {
    return controlAs<fw::DisclosureTriangle>("DisclosureTriangle1");
}
std::shared_ptr<fw::Label> Authorize::DetailsField() const { return controlAs<fw::Label>("DetailsField"); }

// Handlers.

void Authorize::Namefield_Open() { Namefield()->SetFocus(); }

void Authorize::OkayButton_Action() {
    // The old password is wiped first, since assigning over it could leave some of its characters
    // in memory.
    fw::WipeText(Password);
    Password = PasswordField()->Text();
    LoginName = lGetShortname();
    const int32_t code = ValidatePassword(LoginName, Password);
    lastCheckCode_ = code;
    Ready = code == kAccepted;
    if (Ready) {
        // The window is only hidden, not destroyed, so the typed password would otherwise stay in
        // the field.
        PasswordField()->setText("");
        SetResetTimer();
        Namefield()->SetFocus();
        Hide();
    } else {
        // After a failure the window stays up for another try, except when DoBadPass hides it
        // because commands are missing.
        DoBadPass(code);
    }
}

void Authorize::CancelButton_Action() {
    Namefield()->SetFocus();
    // The credentials are dropped before the window goes, so a caller waiting in GetLogin finds
    // them gone when it reads Ready.
    DeAuthorize();
    Hide();
}

void Authorize::ResetTimer_Action() { DeAuthorize(); }

void Authorize::Canvas1_Paint(fw::Graphics&) {
    // The backdrop is the picture; nothing is drawn over it.
}

bool Authorize::StaticText4_MouseDown(int, int) {
    auto triangle = DisclosureTriangle1();
    triangle->setValue(!triangle->Value());
    return false;
}

void Authorize::DisclosureTriangle1_Action() {
    if (DisclosureTriangle1()->Value()) {
        setHeight(kOpenHeight);
        // The text is put together on each opening, so it shows the command noted last. With
        // process 412 and "/bin/sh" it reads "412  Velloran", an empty line, then "/usr/bin/sudo
        // /bin/sh".
        DetailsField()->setText(fw::Str(int64_t(lGetMyApplicationPID())) + "  " + lGetMyApplicationName() + "\r\r" +
                                "/usr/bin/sudo " + DetailsCommand);
    } else {
        setHeight(kClosedHeight);
    }
}

void Authorize::Event_Open() {
    // In milliseconds: credentials are kept for 5 minutes unless SetTimeOut says otherwise. The
    // initial 0 of the member would mean no expiry at all.
    PasswordTimeout = 300000;
    // The window takes passwords and holds them in memory for the rest of the
    // run: no core file, no other process of the user reading them.
    fw::systemBackend().protectMemory();
}

bool Authorize::Event_CancelClose(bool appQuitting) {
    // Cleanup is needed only when the application quits while credentials are held. The result is
    // false in every case, so this window does not hold up the quit.
    if (appQuitting && Ready)
        if (auto* app = dynamic_cast<App*>(fw::Application::current())) app->AuthorizeCleanup();
    return false;
}

void Authorize::Event_Close() {
    // MyPID holds digits of our own shell's id, and only while it runs.
    if (MyPID.empty()) return;
    fw::Shell sh;
    sh.Execute("kill " + MyPID);
}

// State.

std::string Authorize::GetUser() { return LoginName; }

// The caller gets its own copy, which a later wipe of Password does not reach.
std::string Authorize::GetPassword() { return Password; }

bool Authorize::IsReady() { return Ready; }

bool Authorize::DoLogin(const std::string& user, const std::string& password, bool showWindow) {
    // What was held goes before the new pair is checked, so a refused login does not leave the
    // earlier one in force.
    DeAuthorize();
    RawData.clear();
    // No command is known yet, so the details name a plain shell if the window comes up.
    DetailsCommand = "/bin/sh";
    const int32_t code = ValidatePassword(user, password);
    lastCheckCode_ = code;
    if (code == kAccepted) {
        Ready = true;
        fw::WipeText(Password);
        Password = password;
        LoginName = user;
        SetResetTimer();
    } else {
        Ready = false;
        if (showWindow) GetLogin();
    }
    // Read again rather than taken from code: the user may have given a valid pair in the window
    // after the first one was refused.
    return Ready;
}

void Authorize::SetTimeOut(int seconds) {
    ResetTimer()->setMode(fw::Timer::ModeOff);
    // The product is made in 64 bits and then limited: 3000000 seconds would be 3000000000 ms,
    // beyond 32 bits, and become 2147483647, about 24.8 days. Zero or a negative number turns the
    // timer off, so the credentials do not expire.
    const int64_t ms = int64_t(seconds) * 1000;
    PasswordTimeout = int32_t(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, ms)));
    SetResetTimer();
}

// Starts the countdown after which the credentials are forgotten, and is called whenever a pair
// has been accepted. The timer is single-shot, as one DeAuthorize is enough. Emptying MyPID also
// means that Event_Close has no process to end until a new id is noted.
void Authorize::SetResetTimer() {
    MyPID.clear();
    auto timer = ResetTimer();
    if (PasswordTimeout > 0) {
        timer->setPeriod(PasswordTimeout);
        timer->setMode(fw::Timer::ModeSingle);
    } else {
        timer->setMode(fw::Timer::ModeOff);
    }
}

// Callers read Ready straight after this, so they depend on ShowModal returning only once the user
// has answered or cancelled.
void Authorize::GetLogin() {
    setVisible(true);
    ShowModal();
}

bool Authorize::SetSudo(const std::string& command) {
    // Noted before the window can appear, so that the details show this command and not the
    // previous one.
    DetailsCommand = command;
    if (!Ready) GetLogin();
    return Ready;
}

bool Authorize::CanLogin(const std::string& user, const std::string& password) {
    // Only tests the pair: unlike DoLogin, it does not itself hold the pair, note the code or show
    // the window.
    return ValidatePassword(user, password) == kAccepted;
}

void Authorize::lWriteBadPass(int32_t code) {
    // The reason from su belongs to kSuRefused alone. With any other code lastRefusal_ may date
    // from an earlier attempt, so code 3 gives just "Authentication Failed (3)".
    lWritetoConsole("Authentication Failed (" + fw::Str(int64_t(code)) + ")" +
                    (code == kSuRefused ? ":  " + lastRefusal_ : std::string()));
}

// Writes the console line first, then tells the user in words that fit the code; an unlisted code
// gets the console line only. Missing commands cannot be cured by typing again, so that case also
// drops the credentials and hides the window.
void Authorize::DoBadPass(int32_t code) {
    lWriteBadPass(code);
    switch (code) {
    case kSuRefused: fw::MsgBox("Login refused:  " + lastRefusal_); break;
    case kTimedOut: fw::MsgBox("Authentication Failed:  Login timed out."); break;
    case kLoginIncorrect: fw::MsgBox("Login incorrect."); break;
    case kNotAdmin: fw::MsgBox("Authentication incorrect."); break;
    case kCommandsMissing:
        fw::MsgBox("Some Unix commands could not be found.  The BSD subsystem is not properly installed.");
        DeAuthorize();
        Hide();
        break;
    default: break;
    }
    // This text contains no "exit", so GetSudoResult hands it back whole.
    Instance()->SudoResult = "Error:  Authentication Failed.";
}

std::string Authorize::GetSudoResult() {
    // The result is the piece before the last "exit". "su\rexit\rexit\r" splits into three fields,
    // and the second is a lone line end, so the answer is "Done"; "abc\rexit" gives "abc\r". Text
    // without "exit" is a single field and is returned as it is.
    const int n = fw::CountFields(SudoResult, "exit");
    if (n < 2) return SudoResult;
    const std::string field = fw::NthField(SudoResult, "exit", n - 1);
    if (field == "\r" || field == "\n") return "Done";
    return field;
}

std::string Authorize::GetSudoPID() { return MyPID; }

void Authorize::AppendRawData(const std::string& text) {
    if (Debugmode) RawData += text;
}

// The console and the own process.

void Authorize::lWritetoConsole(const std::string& text) {
    const fw::Date d;
    std::string line = d.AbbreviatedDate() + " " + d.ShortTime() + ":  " + text;
    // At most 255 bytes, never cutting a character in two.
    if (line.size() > 255) {
        size_t keep = 0;
        // Steps by whole UTF-8 characters, with keep at the end of the last one that fits: a
        // two-byte character starting at 254 would end at 256, so the line is cut to 254 bytes.
        // The loop relies on charLength giving at least 1.
        for (size_t i = 0; i < line.size();) {
            const size_t n = fw::utf8::charLength(line, i);
            if (i + n > 255) break;
            i += n;
            keep = i;
        }
        line.resize(keep);
    }
    fw::consoleLine(line);
}

std::string Authorize::lGetMyApplicationName() {
    // A new cursor is placed on the program's own process for each call, so no walk through other
    // processes is disturbed.
    fw::ProcessMBS p;
    p.GetCurrentProcess();
    return p.Name();
}

int32_t Authorize::lGetMyApplicationPID() {
    fw::ProcessMBS p;
    p.GetCurrentProcess();
    return p.ProcessID();
}
