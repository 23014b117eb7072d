#pragma once
// The authorisation window "Authenticate", in which the user gives an
// administrator's name and password. The one instance is at once the holder
// of the administrator's credentials, the check that they are an
// administrator's, the privileged command runner (a su and sudo dialogue on an
// interactive shell) and the keeper of the credentials in the keychain.
//
// It is created hidden on first use, reached only through Instance(), and
// hidden (never closed) while the application runs.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "platform/DisclosureTriangle.h"
#include "platform/KeychainManagerMBS.h"
#include "platform/Label.h"
#include "platform/PushButton.h"
#include "platform/TextField.h"
#include "platform/TimerControl.h"
#include "platform/Window.h"

namespace fw {
class Shell;
class Timer;
} // namespace fw

// The window's reset timer: forgets the credentials when it fires.
class AuthorizeResetTimer : public fw::TimerControl {
public:
    AuthorizeResetTimer() = default;
    void Action() override;
};

class Authorize : public fw::Window {
public:
    Authorize();

    // The class accessor: the one instance, created hidden on first use.
    static std::shared_ptr<Authorize> Instance();

    // Results of the administrator check.
    enum CheckCode : int32_t {
        kAccepted = 0,
        kTimedOut = 2,       // su said nothing for 30 seconds, twice
        kLoginIncorrect = 3, // su refused the pair, or the pair cannot be tried
        kNotAdmin = 4,       // the password is right, but the user is no administrator
        kCommandsMissing = 5, // su or id is missing
        kSuRefused = 6        // su refused for another reason than the password (lastRefusal)
    };

    // A name that may stand on a command line of su, id or dscl: 1 to 32
    // characters from A-Z, a-z, 0-9, "_", "." and "-", not beginning with "-".
    static bool IsPlainAccountName(const std::string& name);

    // Control accessors.
    std::shared_ptr<fw::TextField> Namefield() const;
    std::shared_ptr<fw::TextField> PasswordField() const;
    std::shared_ptr<fw::Label> StaticText1() const;
    std::shared_ptr<fw::PushButton> OkayButton() const;
    std::shared_ptr<fw::Label> StaticText2() const;
    std::shared_ptr<fw::Label> StaticText3() const;
    std::shared_ptr<fw::PushButton> CancelButton() const;
    std::shared_ptr<AuthorizeResetTimer> ResetTimer() const;
    std::shared_ptr<fw::Canvas> Canvas1() const;
    std::shared_ptr<fw::Label> StaticText4() const;
    std::shared_ptr<fw::DisclosureTriangle> DisclosureTriangle1() const;
    std::shared_ptr<fw::Label> DetailsField() const;

    // Handlers.
    void Namefield_Open();
    void OkayButton_Action();
    void CancelButton_Action();
    void ResetTimer_Action();
    void Canvas1_Paint(fw::Graphics& g);
    bool StaticText4_MouseDown(int x, int y);
    void DisclosureTriangle1_Action();
    void Event_Close();
    void Event_Activate();
    void Event_Open();
    bool Event_CancelClose(bool appQuitting);

    // Runs the command as root; true when the command itself succeeded.
    // timeoutSeconds counts from the last new output; 0 waits for ever.
    bool DoSudo(const std::string& command, int timeoutSeconds);
    std::string GetPassword();
    std::string GetUser();
    // Forgets what is held, checks the pair and holds it when it is an
    // administrator's; otherwise shows the window when showWindow is true.
    bool DoLogin(const std::string& user, const std::string& password, bool showWindow);
    bool IsReady();
    void SetTimeOut(int seconds);
    // Ends sudo's remembered authorisation and forgets the credentials.
    void DeAuthorize();
    std::string GetSudoResult();
    bool CanLogin(const std::string& user, const std::string& password);
    void AppendRawData(const std::string& text);
    // Notes the command for the details, asks for credentials unless they
    // are held, and tells whether they are held afterwards.
    bool SetSudo(const std::string& command);
    std::string GetSudoPID();
    // DoSudo whose events run after at most 20000 + 1000 x speed passes
    // (speed from -20 to 20), and whose sudo prompt gets the password only.
    bool DoFastSudo(const std::string& command, int timeoutSeconds, int speed);
    // The credentials from the keychain item of the service, or else from the
    // window (then stored); 1 when they are held afterwards, else 0.
    int SetKeychainSudo(const std::string& command, const std::string& service);
    std::string zDoDecryptCredentials(const std::string& envelope);
    std::string zDoEncryptCredentials(const std::string& text);
    bool KeyChainRetrieveCredentials(const std::string& service, const std::shared_ptr<fw::KeychainMBS>& keychain);
    void KeyChainSaveCredentials(const std::string& service, const std::shared_ptr<fw::KeychainMBS>& keychain);
    bool KeyChainItemGet(const std::string& service, const std::shared_ptr<fw::KeychainMBS>& keychain);
    // The keychain steps alone: never asks, never stores.
    int SetKeychainSudoQuietly(const std::string& command, const std::string& service);

    bool Ready = false;       // the held credentials passed the check
    std::string RawData;      // transcript, kept only while Debugmode
    bool Debugmode = false;
    std::string TalkToMe;     // the last piece of a command's output

    void CloseEvent() override { Event_Close(); }
    void Activate() override { Event_Activate(); }
    void Open() override { Event_Open(); }
    bool CancelClose(bool appQuitting) override { return Event_CancelClose(appQuitting); }

protected:
    void Layout() override;
    void CreateControls() override;
    void _CreateControls0();
    void AddMenuHandlers() override {}

    std::string lGetShortname();
    void SetResetTimer();
    void GetLogin();
    void DoBadPass(int32_t code);
    // DoBadPass's console line alone.
    void lWriteBadPass(int32_t code);
    std::string EscapeMetaCharacters(const std::string& text);
    void lWritetoConsole(const std::string& text);
    std::string lGetMyApplicationName();
    int32_t lGetMyApplicationPID();
    int32_t ValidatePasswordAgain(const std::string& user, const std::string& password);
    int32_t ValidatePassword(const std::string& user, const std::string& password);

    std::string LoginName;
    std::string Password;
    int32_t PasswordTimeout = 0;
    std::string SudoResult;
    std::string MyPID;
    std::string DetailsCommand;
    int32_t AppEventTimer = 0;
    bool AbortFlag = false;

private:
    friend struct AuthorizeTestAccess;
    static std::string RemoveInternationalCharacters(const std::string& text);
    // One attempt of the check; a time-out gives 2 on the second attempt and
    // the second attempt on the first.
    int32_t checkAttempt(const std::string& user, const std::string& password, bool again);
    // The su and sudo dialogue of DoSudo and DoFastSudo; fastSpeed < -20
    // means DoSudo's pacing.
    bool runPrivileged(const std::string& command, int timeoutSeconds, int fastSpeed);
    // Closes the shell once its command has ended, or after a while.
    void closeWhenEnded(const std::shared_ptr<fw::Shell>& sh);
    struct Ending {
        std::shared_ptr<fw::Shell> shell;
        int64_t deadlineMicros;
    };
    std::vector<Ending> ending_;
    std::shared_ptr<fw::Timer> endingTimer_;
    // The real name in a RealName answer of dscl.
    static std::string realNameIn(const std::string& answer, bool& found);
    int32_t lastCheckCode_ = kLoginIncorrect;
    // su's own line of the last kSuRefused.
    std::string lastRefusal_;
};
