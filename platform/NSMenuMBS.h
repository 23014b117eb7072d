#pragma once
// The menu of a status item and its entries. A peer builds its menu from the
// entries each time the menu opens, so entries added later show too.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Peer.h"

namespace fw {

class NSMenuItemMBS : public std::enable_shared_from_this<NSMenuItemMBS> {
public:
    NSMenuItemMBS() = default;
    virtual ~NSMenuItemMBS() = default;
    NSMenuItemMBS(const NSMenuItemMBS&) = delete;
    NSMenuItemMBS& operator=(const NSMenuItemMBS&) = delete;

    // Makes the item an entry with that title and key equivalent ...
    void CreateMenuItem(const std::string& title, const std::string& keyEquivalent = "");
    // ... or a separator.
    void CreateSeparator();
    bool isSeparator() const { return separator_; }

    const std::string& Title() const { return title_; }
    const std::string& KeyEquivalent() const { return key_; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    bool Enabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; }

    // Raised when the user chooses the entry; the default calls onAction.
    virtual void Action() {
        if (onAction) onAction();
    }
    std::function<void()> onAction;

    // The user chose the entry: Action runs as an event handler. Separators
    // and disabled entries do nothing.
    void userChoose();

private:
    std::string title_;
    std::string key_;
    bool separator_ = false;
    bool enabled_ = true;
    int tag_ = 0;
};

class NSMenuMBS {
public:
    explicit NSMenuMBS(const std::string& title = "") : title_(title) {}

    const std::string& Title() const { return title_; }
    void addItem(const std::shared_ptr<NSMenuItemMBS>& item) {
        if (item) items_.push_back(item);
    }
    int count() const { return int(items_.size()); }
    // OutOfBoundsException outside 0 .. count()-1.
    std::shared_ptr<NSMenuItemMBS> item(int index) const;
    const std::vector<std::shared_ptr<NSMenuItemMBS>>& items() const { return items_; }

private:
    std::string title_;
    std::vector<std::shared_ptr<NSMenuItemMBS>> items_;
};

} // namespace fw
