#pragma once
// A status item: an icon in the desktop's tray (the notification area) whose
// menu opens when the user clicks it. CreateMenu puts it there, Close (or
// the item's end) takes it away.
#include <memory>

#include "platform/NSImageMBS.h"
#include "platform/NSMenuMBS.h"
#include "platform/Peer.h"

namespace fw {

class NSStatusItemMBS : public UiObject, public std::enable_shared_from_this<NSStatusItemMBS> {
public:
    NSStatusItemMBS() = default;
    ~NSStatusItemMBS() override;

    // Whether the desktop offers status items: it has a tray.
    static bool Available();

    // Puts the item into the tray; false (and nothing shown) without one.
    bool CreateMenu();
    bool isShown() const { return shown_; }
    // Takes the item out of the tray.
    void Close();

    // The icon is highlighted while the menu is open (where the desktop does so).
    FW_PROPERTY(bool, HighlightMode, false)
    const std::shared_ptr<NSImageMBS>& image() const { return image_; }
    void setImage(const std::shared_ptr<NSImageMBS>& image);
    const std::shared_ptr<NSMenuMBS>& Menu() const { return menu_; }
    void setMenu(const std::shared_ptr<NSMenuMBS>& menu);

    // The entry of the item's menu with that tag (separators aside), or null.
    std::shared_ptr<NSMenuItemMBS> itemWithTag(int tag) const;

private:
    std::shared_ptr<NSImageMBS> image_;
    std::shared_ptr<NSMenuMBS> menu_;
    bool shown_ = false;
};

} // namespace fw
