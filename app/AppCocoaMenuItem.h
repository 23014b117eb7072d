#pragma once
// An entry of the status menu. Its tag chooses the command it runs; a
// separator keeps the tag 0 and runs nothing.
#include "platform/NSMenuMBS.h"

class AppCocoaMenuItem : public fw::NSMenuItemMBS {
public:
    enum Tag : int {
        kSuspendApps = 1,
        kResumeApps = 2,
        kOptimizeRAM = 3,
        kShowVelloran = 4,
        kShowPreferences = 5,
        kQuitVelloran = 6,
        kShowProcesses = 7,
        kQuitAllApplications = 8
    };

    void Action() override { Event_Action(); }

    // Runs the command of the tag; a failure of the command ends the choice
    // quietly.
    virtual void Event_Action();
    // Runs the free-memory tool and waits for it without handling events.
    virtual void lDoOptimizeRAM();
    virtual void lDoSuspendApps();
    virtual void lDoResumeApps();
    virtual void lDoShowVelloran();
    virtual void lDoShowVelloranPreferences();
    virtual void lDoShowVelloranProcesses();
    virtual void lDoQuitAllApplications();
};
