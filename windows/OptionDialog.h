#pragma once
// The one modal question dialog: a message, an icon and a row of buttons named
// by a ButtonSpec ("D:OK|Auto Configure|C:Cancel"); Ask returns the
// caption of the button pressed.
#include <memory>
#include <string>

#include "platform/Canvas.h"
#include "platform/Label.h"
#include "platform/Picture.h"
#include "platform/PushButton.h"
#include "platform/Window.h"

class OptionDialog;

// The class of every button of the dialog, members of its "OptionButton" set.
// Each starts with the design of the first button: 69 x 20 at left 224, top 69,
// anchored right and bottom, text size 12, no role; a press goes to the
// dialog's OptionButton_Action.
class OptionDialogButton : public fw::PushButton {
public:
    OptionDialogButton();
    void Action() override;
};

class OptionDialog : public fw::Window {
public:
    OptionDialog();

    // The class accessor: the open dialog, or a new one. A dialog that is
    // already asking is never handed out again: every question gets a dialog
    // of its own, so two questions never share buttons, roles or answer.
    static std::shared_ptr<OptionDialog> Instance();

    // Asks the question and returns the caption of the pressed button, as shown.
    // icon: "" for none, "Note", "Stop", "Caution" (any case), or the number of a
    // colour icon resource. Closes the dialog before it returns.
    std::string Ask(const std::string& message, const std::string& icon, const std::string& buttons,
                    const std::string& title, bool beep);

    // Control accessors.
    std::shared_ptr<OptionDialogButton> OptionButton(int index) const;
    std::shared_ptr<fw::Canvas> IconCanvas() const;
    std::shared_ptr<fw::Label> MessageText() const;

protected:
    void Layout() override;
    void CreateControls() override;
    void _CreateControls0();
    void AddMenuHandlers() override {}

    void OptionButton_Action(OptionDialogButton& button);
    void IconCanvas_Paint(fw::Canvas& canvas, fw::Graphics& g);
    void SetupButtons();
    void SetupText();
    int StringWidth(const std::string& text, const std::string& fontName, int size, bool bold, bool italic);
    int TextHeight(const std::string& fontName, int size, bool bold, bool italic, bool underline);
    void SetupIcon();

    std::string MyMessage;
    std::string MyIcon;
    std::string MyButtons;
    std::string ButtonPushed;
    std::shared_ptr<fw::Picture> TheIcon;

private:
    friend class OptionDialogButton;
    std::shared_ptr<OptionDialogButton> newOptionButton();
    bool asking_ = false;
};
