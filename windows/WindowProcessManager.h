#pragma once
// The "Processes" window: the running applications by process id and name,
// and buttons that show, hide, suspend, resume, quit, force-quit or relaunch
// the one in the selected row. It leaves the application's lists alone.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Listbox.h"
#include "platform/PushButton.h"
#include "platform/Window.h"

namespace fw {
class ProcessMBS;
}

class WindowProcessManager : public fw::Window {
public:
    // The open window, or a new one (shown at once, its list built).
    static std::shared_ptr<WindowProcessManager> Instance();

    // Control accessors.
    std::shared_ptr<fw::Listbox> ListBoxproc() const;
    std::shared_ptr<fw::PushButton> ButtonShow() const;
    std::shared_ptr<fw::PushButton> ButtonHide() const;
    std::shared_ptr<fw::PushButton> ButtonSuspend() const;
    std::shared_ptr<fw::PushButton> ButtonResume() const;
    std::shared_ptr<fw::PushButton> ButtonQuit() const;
    std::shared_ptr<fw::PushButton> ButtonKill() const;
    std::shared_ptr<fw::PushButton> ButtonRefresh() const;
    std::shared_ptr<fw::PushButton> PushButtonRelaunch() const;

    // Rebuilds the list in the cursor's order; no row is selected after.
    void RefreshProcessList();
    // Rebuilds the list and selects again the process selected before, by its id.
    void RefreshProcessListwithUserSelectedPID();

    // How long Relaunch waits for the process to end before it gives up.
    static constexpr int kRelaunchWaitMillis = 5000;

protected:
    void Layout() override;
    void CreateControls() override;
    virtual void _CreateControls0();
    void AddMenuHandlers() override;
    void EnableMenuItems() override;
    void Activate() override;
    void Deactivate() override;

    void ListBoxproc_Open();
    void ListBoxproc_Change();
    void ListBoxproc_MouseMove(int x, int y);
    void ListBoxproc_MouseEnter();
    void ListBoxproc_MouseExit();
    void ButtonShow_Action();
    void ButtonHide_Action();
    void ButtonSuspend_Action();
    void ButtonResume_Action();
    void ButtonQuit_Action();
    void ButtonKill_Action();
    void ButtonRefresh_Action();
    void PushButtonRelaunch_Action();
    bool _FileClose_Action();

private:
    // Runs act on the process of the selected row, found by its id through a
    // fresh cursor: never the process that now stands at the row's position.
    // Nothing happens with no row selected. When no running application has
    // that id any more, or act fails, the list is rebuilt.
    void lActOnSelected(const std::function<void(fw::ProcessMBS&)>& act);
    // The relaunch of that process, from its application bundle.
    void lRelaunch(fw::ProcessMBS& process);
};
