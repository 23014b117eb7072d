#pragma once
#include <vector>

#include "platform/Control.h"

namespace fw {

// A bevel button: plain, or with a pop-up menu of text entries that opens when
// it is clicked. With a menu, Action runs once the user has chosen an entry.
class BevelButton : public RectControl {
public:
    FW_PROPERTY(std::string, Caption, "")
    FW_PROPERTY(bool, HasMenu, false)

    // The menu's entries.
    void AddRow(const std::string& text);
    void DeleteAllRows();
    int MenuCount() const { return int(entries_.size()); }
    // The entry's text; OutOfBoundsException outside 0 .. MenuCount()-1.
    std::string List(int index) const;
    const std::vector<std::string>& entries() const { return entries_; }

    // The chosen entry, -1 for none.
    int MenuValue() const { return menuValue_; }
    void setMenuValue(int index);
    // The chosen entry's text as the user saw it when choosing; empty for none.
    const std::string& MenuText() const { return menuText_; }

    virtual void Action() {
        if (onAction) onAction();
    }
    std::function<void()> onAction;

    // A click: runs Action for a plain button; a menu button only opens its menu.
    void userClick() override;
    // The user chose the entry showing text in the open menu. The menu was
    // built when it opened, so the choice is found by its text among the
    // entries now: after a rebuild it may stand elsewhere, or be gone (-1).
    void userChooseEntry(const std::string& text);

private:
    std::vector<std::string> entries_;
    int menuValue_ = -1;
    std::string menuText_;
};

} // namespace fw
