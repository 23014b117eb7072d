#pragma once
// The plug-ins' process cursor: walks the running applications, or stands on
// the front one or the program's own. Properties are those read when the
// cursor was placed; an unplaced cursor (or one moved past the last process)
// stands on nothing: process id 0, empty texts, and actions do nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/DesktopBackend.h"

namespace fw {

class ProcessMBS {
public:
    // Status codes of QuitProcess.
    static constexpr int32_t noErr = 0;
    static constexpr int32_t procNotFound = -600;

    // Places the cursor on the first running application.
    void GetFirstProcess();
    // Moves to the next running application; false (standing on nothing)
    // after the last. Applications that ended meanwhile are skipped.
    bool GetNextProcess();
    // Places the cursor on the front application.
    void GetFrontProcess();
    // Places the cursor on the program's own process.
    void GetCurrentProcess();

    int32_t ProcessID() const { return current_.pid; }
    std::string Name() const { return current_.name; }
    // The file-system path of the process's executable.
    std::string Path() const { return current_.path; }

    // Whether the application shows any window, read now.
    bool Visible() const;
    // True shows the application and brings it to the front; false hides it.
    void setVisible(bool visible);

    // Asks the application to quit (it may ask the user to save). To the
    // program's own process this is the framework's Quit.
    int32_t QuitProcess();

private:
    void placeOn(int32_t pid);
    std::vector<DesktopProcess> walk_;
    size_t next_ = 0;
    DesktopProcess current_;
};

// Whether a process of this id runs now, any process of the machine (stopped
// counts; ended, a zombie, a thread's id or an id never used does not).
bool ProcessIsRunning(int32_t pid);

} // namespace fw
