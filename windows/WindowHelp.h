#pragma once
// The quick reference: the product picture, name and tag line over the
// built-in guide. WindowHelp explains the FullMode (renicing and suspension),
// WindowHelpAppStore the other modes (suspension only); both come from one form.
#include <memory>
#include <string>

#include "platform/Label.h"
#include "platform/TextArea.h"
#include "platform/Window.h"

class HelpWindowForm : public fw::Window {
public:
    // Control accessors.
    std::shared_ptr<fw::Label> StaticText1() const;
    std::shared_ptr<fw::TextArea> EditField1() const;
    std::shared_ptr<fw::Label> StaticText3() const;
    std::shared_ptr<fw::Label> StaticText2() const;

protected:
    // What the two windows do not share.
    struct Form {
        int height;
        int textHeight;
        int noticeWidth;
        std::string guide;
    };
    explicit HelpWindowForm(Form form);

    void Layout() override;
    void CreateControls() override;
    virtual void _CreateControls0();
    void AddMenuHandlers() override;
    void EnableMenuItems() override;
    void Open() override;
    bool _FileClose_Action();

private:
    Form form_;
};

class WindowHelp : public HelpWindowForm {
public:
    WindowHelp();
    // The open window of this class, or a new one (shown at once).
    static std::shared_ptr<WindowHelp> Instance();
    static std::string GuideText();
};

class WindowHelpAppStore : public HelpWindowForm {
public:
    WindowHelpAppStore();
    static std::shared_ptr<WindowHelpAppStore> Instance();
    static std::string GuideText();
};

// Shows the quick reference of the operating mode, in front: WindowHelp in
// FullMode, WindowHelpAppStore in any other.
void ShowHelpWindow();
