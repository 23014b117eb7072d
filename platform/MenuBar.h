#pragma once
// Menus: a menu bar of menus, each a menu item holding items. Items are found
// and bound by name. Commands go to the front window's handler first, then to
// the application's; a handled command stops there.
#include <memory>
#include <string>
#include <vector>

#include "platform/Peer.h"

namespace fw {

class MenuItem : public UiObject, public std::enable_shared_from_this<MenuItem> {
public:
    // The framework's special kinds: Quit and Preferences items, and items
    // shown in the application menu, appear in the application menu.
    enum Kind { Normal, QuitItem, PrefsItem, AppleMenuItem };

    explicit MenuItem(Kind kind = Normal) : kind_(kind) {}
    MenuItem(const std::string& name, const std::string& text, Kind kind = Normal)
        : kind_(kind), name_(name) {
        Text_ = text;
    }

    Kind kind() const { return kind_; }

    const std::string& Name() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    // The caption, with its "&" mnemonic marker; "-" makes a separator.
    FW_PROPERTY(std::string, Text, "")
    // "Cmd+Q", "Cmd+,": the Command key is Control on Linux.
    FW_PROPERTY(std::string, KeyboardShortcut, "")
    FW_PROPERTY(bool, Enabled, true)
    FW_PROPERTY(bool, Checked, false)
    FW_PROPERTY(bool, AutoEnable, true)
    bool isSeparator() const { return Text() == "-"; }

    void Append(const std::shared_ptr<MenuItem>& item);
    int Count() const { return int(children_.size()); }
    // OutOfBoundsException outside 0 .. Count()-1.
    std::shared_ptr<MenuItem> Item(int index) const;
    // The direct child of that name (case-insensitive), or null.
    std::shared_ptr<MenuItem> Child(const std::string& name) const;
    // This item or any below it with that name, or null.
    std::shared_ptr<MenuItem> find(const std::string& name);
    const std::vector<std::shared_ptr<MenuItem>>& children() const { return children_; }

private:
    Kind kind_;
    std::string name_;
    std::vector<std::shared_ptr<MenuItem>> children_;
};

// Calls fn on every item below menu, depth first, in menu order.
template <class Fn>
void forEachItem(MenuItem& menu, Fn&& fn) {
    for (auto& child : menu.children()) {
        fn(*child);
        forEachItem(*child, fn);
    }
}

class MenuBar : public MenuItem {
public:
    MenuBar() = default;

    // Installs this menu bar as the application's (its peer attaches then).
    static void install(const std::shared_ptr<MenuBar>& bar);
    static std::shared_ptr<MenuBar> installed();

    // The items of the application menu, in its order: the AppleMenuItem items
    // in menu order, then Preferences, then Quit.
    std::vector<std::shared_ptr<MenuItem>> applicationMenuItems();

    // Before a menu opens: every AutoEnable item is enabled when the front
    // window or the application handles it (or the framework does: Quit and
    // the standard editing commands), every other item disabled; then the
    // front window's and the application's EnableMenuItems events run.
    void updateEnabling();

    // The user chose the item of that name, from its menu or by its shortcut.
    // Enabling is brought up to date first; a disabled item does nothing.
    // Returns whether the command was handled.
    bool userChoose(const std::string& itemName);
};

} // namespace fw
