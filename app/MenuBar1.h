#pragma once
// The application's menu bar: File, Edit, Special and Help. Its items are
// found by name; the application object binds its handlers to them.
#include <memory>
#include <string>

#include "platform/MenuBar.h"

class MenuBar1 : public fw::MenuBar {
public:
    // The one menu bar; the first call builds it.
    static std::shared_ptr<MenuBar1> Instance();

    // Builds the four menus, in order.
    virtual void Constructor();
    virtual void Untitled0(); // File
    virtual void Untitled1(); // Edit
    virtual void Untitled2(); // Special
    virtual void Untitled3(); // Help

private:
    void addMenu(const std::string& name, const std::string& text);
    // An item of that kind appended to the menu of that name; a text of "-"
    // makes a separator, which takes no shortcut.
    void addItem(const std::string& menu, const std::string& name, const std::string& text,
                 const std::string& shortcut = "", fw::MenuItem::Kind kind = fw::MenuItem::Normal,
                 bool autoEnable = true);
};
