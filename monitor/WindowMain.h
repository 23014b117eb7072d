#pragma once
// The main window: the front application, the CPU load and idle share, the
// user's idle time, the busiest processes, the message log (ListboxMessages,
// newest line at the top) and the applications suspended right now. It owns
// the monitor's timer (TimerMain), whose tick follows the front application
// and applies the priority and suspension rules, visible or hidden, and it
// suspends, resumes and hides the configured applications as a group.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/MyCarbonApplicationEventsMBS.h"
#include "platform/Canvas.h"
#include "platform/DarwinVMStatisticsMBS.h"
#include "platform/Label.h"
#include "platform/Listbox.h"
#include "platform/PushButton.h"
#include "platform/TextArea.h"
#include "platform/TimerControl.h"
#include "platform/Window.h"

class WindowMain : public fw::Window {
public:
    // The one main window; the first call creates it, and with it starts the
    // monitor.
    static std::shared_ptr<WindowMain> Instance();

    // The CPU tick counters of the last report; nil until the first.
    std::shared_ptr<fw::DarwinVMStatisticsMBS> lastTicks;
    // Reports made while the application was active since the busiest
    // processes were last fetched.
    int32_t topCounter = 0;
    // Ticks since the last breath (systems before 10.9).
    int32_t breatheCounter = 0;

    // Control accessors.
    std::shared_ptr<fw::Label> LabelActivePID() const;
    std::shared_ptr<fw::TimerControl> TimerMain() const;
    std::shared_ptr<fw::Label> LabelUserIdleTime() const;
    std::shared_ptr<fw::Label> LabelCPULoad() const;
    std::shared_ptr<fw::Label> LabelCPUIdle() const;
    std::shared_ptr<fw::Listbox> ListboxMessages() const;
    std::shared_ptr<fw::Label> Label1() const;
    std::shared_ptr<fw::Label> Label2() const;
    std::shared_ptr<fw::Label> Label3() const;
    std::shared_ptr<fw::Label> Label4() const;
    std::shared_ptr<fw::Label> Label5() const;
    std::shared_ptr<fw::TextArea> TextAreaTop() const;
    std::shared_ptr<fw::Canvas> Canvas1() const;
    std::shared_ptr<fw::Label> Label6() const;
    std::shared_ptr<fw::TextArea> TextAreaSuspendedApplications() const;
    std::shared_ptr<fw::PushButton> PushButtonSuspendAll() const;
    std::shared_ptr<fw::PushButton> PushButtonResumeAll() const;
    std::shared_ptr<fw::Canvas> Canvas2() const;

    // One tick of the monitor: the engine's watch on the application,
    // keep-awake while Caps Lock is on, the front application check, the list
    // of suspended applications, the breath (before 10.9, and always in the
    // engine), and the timer armed again. An exception outside the front
    // application check ends the tick and with it the monitor.
    void TimerMain_Action();
    void PushButtonSuspendAll_Action();
    void PushButtonResumeAll_Action();
    bool Canvas2_MouseDown(int x, int y);
    void Event_Activate();
    void Event_Open();
    // True refuses the close: the close box only hides the window.
    bool Event_CancelClose(bool appQuitting);
    bool _FileClose_Action();

    // Shows the front application and, when it changed since the last check,
    // lowers the one left, restores the new one, resumes it when configured
    // and hides and suspends the one left when configured; then, while the
    // window is visible, the CPU report and the idle time. The engine writes
    // no log line, shows no report and stops the one left itself. Any
    // failure restores every application and quits.
    virtual void RefreshProcessList();
    // The CPU load and idle shares since the last call, and the busiest
    // processes every second call while the application is active. Any
    // failure quits.
    virtual void update();
    // Suspends again the applications recorded as suspended right now, except
    // the front one, which leaves the record.
    virtual void DoSuspendApps();
    // Resumes every running application; the record stays as it is.
    virtual void doResumeApps();
    // Suspends every running configured application except the front one and
    // records exactly those.
    virtual void DoSuspendAppsOnCommand();
    // The Dock badge and, while the window is visible, the table of suspended
    // applications, the record rebuilt from those that run.
    virtual void RefreshSuspendedApplicationsList();
    // Hides the application of that name through System Events, while hiding
    // is switched on.
    virtual void HideSuspendedApp(const std::string& name);
    // Tells the system that activity of this kind happened (1: the user's),
    // so that it does not go to sleep.
    void DoDontSleep(int32_t activity);

    // The message log. A plain line is its text alone; a timed line is the
    // time of day the writer read once for its run, followed by text, which
    // begins with a blank.
    void LogMessage(const std::string& text);
    void LogTimedMessage(const std::string& time, const std::string& text);
    void ClearMessages();

    // Window events.
    void Open() override { Event_Open(); }
    void Activate() override { Event_Activate(); }
    bool CancelClose(bool appQuitting) override { return Event_CancelClose(appQuitting); }

protected:
    // The Dock menu's listener, made by the open event; it lives as long as
    // the window, which closing only hides.
    std::shared_ptr<MyCarbonApplicationEventsMBS> aevents;

    void Layout() override;
    void CreateControls() override;
    virtual void _CreateControls0();
    void AddMenuHandlers() override;

private:
    // The running applications listed that may be stopped, in cursor order.
    struct Listed {
        int32_t pid;
        std::string name;
    };
    std::vector<Listed> lListedRunning(const std::string& list, int32_t frontPid);
    // Hides and suspends each of them.
    void lSuspendListed(const std::vector<Listed>& listed);
    // What DoSuspendApps stops: the record without the front application,
    // and those of it that run.
    struct SuspendPlan {
        std::string list;
        std::vector<Listed> listed;
    };
    SuspendPlan lPlanSuspend();
    // DoSuspendApps, with what it stops listed beforehand when plan is given.
    void lSuspendApps(const SuspendPlan* plan);
    // The front-application rules for a change to (pid, name).
    void lFrontAppChange(int32_t pid, const std::string& name, const std::string& time);
    // Whether pid may still be in front: it is, or no front is known.
    bool lStillInFront(int32_t pid);
    // True while the front-application rules run (they may let events run).
    bool frontRulesRunning_ = false;
    void lBreatheCycle();
    // A failed front-application check: the application restores every
    // application and quits; the engine quits with status 1.
    void failedCheck(const std::string& what);
    // A row of the table of suspended applications.
    static std::string lSuspendedRow(int32_t pid, const std::string& name);
};
