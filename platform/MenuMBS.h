#pragma once
// The plug-ins' menu object (a Carbon menu: its items carry command codes)
// and the four-character codes those commands are.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

// A four-character code packed into 32 bits as a Mac OS OSType: the first
// byte highest ("Test" is 0x54657374). A shorter text is padded with blanks;
// only the first four bytes of a longer one count.
int32_t OSTypeFromStringMBS(std::string_view code);

class MenuMBS {
public:
    MenuMBS() = default;
    ~MenuMBS();
    MenuMBS(const MenuMBS&) = delete;
    MenuMBS& operator=(const MenuMBS&) = delete;

    // Makes the menu; false when the system cannot (it then stays without one).
    bool NewMenu(int32_t menuID, const std::string& title);
    int32_t MenuID() const { return menuID_; }
    std::string Title() const { return title_; }

    // Items, counted from 1. Nothing happens to a menu not made yet, nor to
    // an item that does not exist.
    void AppendItem(const std::string& text);
    int32_t CountItems() const { return int32_t(items_.size()); }
    std::string ItemText(int index) const;
    int32_t CommandID(int index) const;
    void setCommandID(int index, int32_t command);

    // The menu's handle for the system, 0 before NewMenu; FromHandle finds a
    // live menu by it (nullptr when none).
    int32_t Handle() const { return handle_; }
    static MenuMBS* FromHandle(int32_t handle);

private:
    struct Item {
        std::string text;
        int32_t command = 0;
    };
    const Item* item(int index) const;
    int32_t handle_ = 0;
    int32_t menuID_ = 0;
    std::string title_;
    std::vector<Item> items_;
};

} // namespace fw
