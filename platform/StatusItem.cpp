// Status items, their menus and the UI session's share of them.
#include <algorithm>

#include "platform/EventLoop.h"
#include "platform/Exceptions.h"
#include "platform/MenuBar.h"
#include "platform/NSStatusItemMBS.h"
#include "platform/Services.h"
#include "platform/UiBackend.h"
#include "platform/Window.h"

namespace fw {

void NSMenuItemMBS::CreateMenuItem(const std::string& title, const std::string& keyEquivalent) {
    title_ = title;
    key_ = keyEquivalent;
    separator_ = false;
}

void NSMenuItemMBS::CreateSeparator() {
    title_.clear();
    key_.clear();
    separator_ = true;
}

// Separators and disabled entries ignore the click. The item must be owned by a shared_ptr, or
// shared_from_this() throws.
void NSMenuItemMBS::userChoose() {
    if (separator_ || !enabled_) return;
    // The lambda captures only a raw pointer, so keep holds the item alive until dispatch returns,
    // even if the action drops the menu that owned it.
    auto keep = shared_from_this();
    EventLoop::dispatch("Action of the status menu's entry " + title_, [this] { Action(); });
}

std::shared_ptr<NSMenuItemMBS> NSMenuMBS::item(int index) const {
    if (index < 0 || index >= count()) throw OutOfBoundsException();
    return items_[size_t(index)];
}

NSStatusItemMBS::~NSStatusItemMBS() {
    // The session's list holds the item weakly: its entry is dropped when
    // the list is next walked.
    setPeer(nullptr);
}

bool NSStatusItemMBS::Available() { return uiBackend().statusItemsAvailable(); }

bool NSStatusItemMBS::CreateMenu() {
    // A repeated call succeeds without adding a second entry to the session's list.
    if (shown_) return true;
    if (!Available()) return false;
    auto& items = uiBackend().session().statusItems;
    // Entries of items destroyed without Close() are still here as expired weak pointers; they go
    // before the new one is added.
    items.erase(std::remove_if(items.begin(), items.end(), [](const auto& w) { return w.expired(); }), items.end());
    items.push_back(weak_from_this());
    shown_ = true;
    uiBackend().attach(*this);
    return true;
}

void NSStatusItemMBS::Close() {
    // The peer goes first, even for an item that was not shown.
    setPeer(nullptr);
    if (!shown_) return;
    shown_ = false;
    auto& items = uiBackend().session().statusItems;
    items.erase(std::remove_if(items.begin(), items.end(),
                               [this](const auto& w) { return w.expired() || w.lock().get() == this; }),
                items.end());
}

void NSStatusItemMBS::setImage(const std::shared_ptr<NSImageMBS>& image) {
    image_ = image;
    changed("image");
}

void NSStatusItemMBS::setMenu(const std::shared_ptr<NSMenuMBS>& menu) {
    menu_ = menu;
    changed("Menu");
}

// Returns the first match in menu order, looking only at the menu's direct items. Separators are
// passed over even when their tag matches.
std::shared_ptr<NSMenuItemMBS> NSStatusItemMBS::itemWithTag(int tag) const {
    if (!menu_) return nullptr;
    for (auto& item : menu_->items())
        if (!item->isSeparator() && item->tag() == tag) return item;
    return nullptr;
}

void UiBackend::discardWindows() {
    session_.windows.clear();
    session_.active.reset();
    session_.menuBar.reset();
    // Program code may still own these items after the session's windows are gone, so each
    // surviving one lets go of its peer before the list is emptied.
    for (auto& weak : session_.statusItems)
        if (auto item = weak.lock()) item->setPeer(nullptr);
    session_.statusItems.clear();
}

} // namespace fw
