#pragma once
// The preferences window: the applications to suspend and to leave alone,
// the nice value of background applications, the status-bar menu and hiding
// switches, and the busiest processes to choose from. The lists change in the
// application object at once; the window puts them and the nice value into the
// store and writes the file when it closes.
#include <memory>
#include <string>
#include <vector>

#include "platform/BevelButton.h"
#include "platform/CheckBox.h"
#include "platform/Label.h"
#include "platform/Listbox.h"
#include "platform/TextArea.h"
#include "platform/TextField.h"
#include "platform/TimerControl.h"
#include "platform/Window.h"

class WindowPreferences : public fw::Window {
public:
    // The open preferences window, or a new one (shown at once).
    static std::shared_ptr<WindowPreferences> Instance();

    // The process names the Add menus never offer: system and support
    // processes, this application, its engine and the engines of the maker's
    // other products. Whole names, compared ignoring letter case.
    static const std::vector<std::string>& SystemProcessExclusions();
    // The engine program's form, which getProcessNames applies there: it
    // offers the engines of the maker's other products, never itself or the
    // application.
    static const std::vector<std::string>& EngineProcessExclusions();

    // Control accessors.
    std::shared_ptr<fw::Listbox> ListboxExcludedApps() const;
    std::shared_ptr<fw::Listbox> ListboxSuspendedApps() const;
    std::shared_ptr<fw::BevelButton> BevelButtonDeleteExcludedApps() const;
    std::shared_ptr<fw::BevelButton> BevelButtonAddExcludedApps() const;
    std::shared_ptr<fw::BevelButton> BevelButtonDeleteSuspendedApps() const;
    std::shared_ptr<fw::BevelButton> BevelButtonAddSuspendedApps() const;
    std::shared_ptr<fw::Label> Label1() const;
    std::shared_ptr<fw::Label> Label2() const;
    std::shared_ptr<fw::Label> Label3() const;
    std::shared_ptr<fw::TextField> TextFieldDenice() const;
    std::shared_ptr<fw::Label> Label4() const;
    std::shared_ptr<fw::TextArea> TextAreaTop() const;
    std::shared_ptr<fw::TimerControl> Timer1() const;
    std::shared_ptr<fw::CheckBox> CheckBoxAppMenu() const;
    std::shared_ptr<fw::CheckBox> CheckBoxHideSuspendedApps() const;

    // Refill a list box from its list.
    void refreshSuspendedBox();
    void refreshExcludedBox();
    // The running applications' names that may be offered, in cursor order,
    // joined by ",": none excluded, none empty, none holding a comma, the
    // list separator or a control character.
    std::string getProcessNames();
    // Rebuild an Add menu from the processes running now.
    void refreshAddSuspendedButton();
    void refreshAddExcludedButton();
    // Hides (while hiding is on) and suspends every running process of that
    // name that may be stopped, logs each and records it as suspended; where
    // the engine is used, through the main window's DoSuspendApps, which
    // starts the next engine first and stops the whole list again.
    void SuspendAddedApp(const std::string& name);

    // The design header of the CPU list and the one every tick writes.
    static constexpr const char* kTopDesignHeader = "PID   Process          CPU%";
    static constexpr const char* kTopHeader = "PID    Process          CPU%";

protected:
    void Layout() override;
    void CreateControls() override;
    virtual void _CreateControls0();
    void AddMenuHandlers() override;
    void Open() override;
    void CloseEvent() override;

    void ListboxExcludedApps_Change();
    void ListboxExcludedApps_Open();
    void ListboxSuspendedApps_Change();
    void ListboxSuspendedApps_Open();
    void BevelButtonDeleteExcludedApps_Action();
    void BevelButtonAddExcludedApps_Action();
    void BevelButtonDeleteSuspendedApps_Action();
    void BevelButtonAddSuspendedApps_Action();
    bool TextFieldDenice_KeyDown(const std::string& key);
    void TextFieldDenice_Open();
    void Timer1_Action();
    void CheckBoxAppMenu_Open();
    void CheckBoxAppMenu_Action();
    void CheckBoxHideSuspendedApps_Action();
    void CheckBoxHideSuspendedApps_Open();
    bool _FileClose_Action();

private:
    // The chosen entry's text of an Add menu; empty when none is chosen.
    static std::string lChosenEntry(fw::BevelButton& button);
    // Takes name off the suspended lists and lets it run again: everything is
    // resumed, the rest suspended again, the line logged, the engine restarted.
    void lStopSuspending(const std::string& name);
    // Both lists into the store, so that an engine started now reads them.
    void lStoreLists();
    // Stops the engine and, where it is used, starts it again and stops the
    // recorded applications again (the engine resumes them as it ends).
    void lRestartEngine();
};
