#pragma once
// The main window. It holds the message log (ListboxMessages, newest line at
// the top) and the monitor's timer (TimerMain), and it suspends, resumes and
// hides the configured applications as a group.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Listbox.h"
#include "platform/TimerControl.h"
#include "platform/Window.h"

class WindowMain : public fw::Window {
public:
    // The one main window; the first call creates it.
    static std::shared_ptr<WindowMain> Instance();

    // Control accessors.
    std::shared_ptr<fw::TimerControl> TimerMain() const;
    std::shared_ptr<fw::Listbox> ListboxMessages() const;

    // Suspends again the applications recorded as suspended right now, except
    // the front one, which leaves the record.
    virtual void DoSuspendApps();
    // Resumes every running application; the record stays as it is.
    virtual void doResumeApps();
    // Suspends every running configured application except the front one and
    // records exactly those.
    virtual void DoSuspendAppsOnCommand();
    // Hides the application of that name through System Events, while hiding
    // is switched on.
    virtual void HideSuspendedApp(const std::string& name);

    // The message log. A plain line is its text alone; a timed line is the
    // time of day the writer read once for its run, followed by text, which
    // begins with a blank.
    void LogMessage(const std::string& text);
    void LogTimedMessage(const std::string& time, const std::string& text);
    void ClearMessages();

protected:
    void Layout() override;
    void CreateControls() override;
    virtual void _CreateControls0();

private:
    // Hides and suspends every running application listed (but those that
    // may not be stopped); returns their names as a list, in cursor order.
    std::string lSuspendListed(const std::string& list, int32_t frontPid);
};
