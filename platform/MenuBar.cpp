/*
 * Finds menu items in a tree by name and routes a chosen one to whatever answers it. A choice
 * first refreshes the enabled states, then looks up the item and runs its command inside an event
 * dispatch: front window, application, then the framework's own Quit or editing commands. The
 * refresh consults the same candidates, so an automatically enabled item is one that something
 * claims to handle. The installed bar is kept in the UI backend's session, not here.
 */
#include "platform/MenuBar.h"

#include <algorithm>

#include "platform/Application.h"
#include "platform/EventLoop.h"
#include "platform/Exceptions.h"
#include "platform/Services.h"
#include "platform/Text.h"
#include "platform/TextField.h"
#include "platform/UiBackend.h"
#include "platform/Window.h"

namespace fw {

namespace {

// The text control of the front window that has the focus and takes input:
// the standard editing commands act on it.
std::shared_ptr<TextEdit> focusedText() {
    auto front = Window::frontWindow();
    // The cast gives null when the focus is not a text control.
    auto text = front ? std::dynamic_pointer_cast<TextEdit>(front->focus()) : nullptr;
    return text && text->takesUserInput() ? text : nullptr;
}

// Commands the framework answers itself: Quit, and the editing commands
// while a text control has the focus.
bool frameworkHandles(const MenuItem& item) {
    if (item.kind() == MenuItem::QuitItem) return true;
    return TextEdit::isEditCommand(item.Name()) && focusedText();
}

} // namespace

void MenuItem::Append(const std::shared_ptr<MenuItem>& item) {
    // The item must not be null, since searches and walks dereference children unchecked. Only
    // this item's own peer hears of the change, not that of a menu above it.
    children_.push_back(item);
    changed("Items");
}

std::shared_ptr<MenuItem> MenuItem::Item(int index) const {
    if (index < 0 || index >= Count()) throw OutOfBoundsException();
    return children_[size_t(index)];
}

std::shared_ptr<MenuItem> MenuItem::Child(const std::string& name) const {
    for (auto& c : children_)
        if (EqualsCI(c->Name(), name)) return c;
    return nullptr;
}

std::shared_ptr<MenuItem> MenuItem::find(const std::string& name) {
    // The item itself is tested before its children, so among duplicate names the first in menu
    // order wins. The item must be owned by a shared_ptr for shared_from_this to work.
    if (EqualsCI(name_, name)) return shared_from_this();
    for (auto& c : children_)
        if (auto hit = c->find(name)) return hit;
    return nullptr;
}

void MenuBar::install(const std::shared_ptr<MenuBar>& bar) {
    // The session is set before the peer attaches, so installed() already answers with the new bar
    // during attach. A null bar just clears the entry.
    uiBackend().session().menuBar = bar;
    if (bar) uiBackend().attach(*bar);
}

std::shared_ptr<MenuBar> MenuBar::installed() { return uiBackend().session().menuBar; }

std::vector<std::shared_ptr<MenuItem>> MenuBar::applicationMenuItems() {
    std::vector<std::shared_ptr<MenuItem>> apple, prefs, quit;
    forEachItem(*this, [&](MenuItem& item) {
        auto self = item.shared_from_this();
        if (item.kind() == AppleMenuItem) apple.push_back(self);
        else if (item.kind() == PrefsItem) prefs.push_back(self);
        else if (item.kind() == QuitItem) quit.push_back(self);
    });
    apple.insert(apple.end(), prefs.begin(), prefs.end());
    apple.insert(apple.end(), quit.begin(), quit.end());
    return apple;
}

void MenuBar::updateEnabling() {
    auto front = Window::frontWindow();
    auto* app = Application::current();
    forEachItem(*this, [&](MenuItem& item) {
        // Separators and items with children keep the state they had.
        if (item.children().size() > 0 || item.isSeparator()) return;
        const bool handled = (front && front->hasMenuHandler(item.Name())) ||
                             (app && app->hasMenuHandler(item.Name())) || frameworkHandles(item);
        // With AutoEnable off the item ends up disabled even if a handler exists; the
        // EnableMenuItems events below run later and can enable it.
        item.setEnabled(item.AutoEnable() && handled);
    });
    if (front) front->userEvent("EnableMenuItems", [w = front.get()] { w->EnableMenuItems(); });
    if (app) EventLoop::dispatch("EnableMenuItems of the application", [app] { app->EnableMenuItems(); });
}

bool MenuBar::userChoose(const std::string& itemName) {
    // Keeps the bar alive if a handler installs another one meanwhile.
    auto keep = std::static_pointer_cast<MenuBar>(shared_from_this());
    updateEnabling();
    auto item = find(itemName);
    if (!item || !item->Enabled() || item->isSeparator()) return false;
    bool handled = false;
    EventLoop::dispatch("menu command " + itemName, [&] {
        if (auto front = Window::frontWindow(); front && front->runMenuHandler(item->Name())) {
            handled = true;
            return;
        }
        auto* app = Application::current();
        if (app && app->runMenuHandler(item->Name())) {
            handled = true;
            return;
        }
        // Reached only when neither window nor application took the command, so a handler of
        // theirs for the Quit item replaces the framework's Quit.
        if (item->kind() == QuitItem) {
            Quit();
            handled = true;
        } else if (auto text = focusedText()) {
            handled = text->runEditCommand(item->Name());
        }
    });
    return handled;
}

} // namespace fw
