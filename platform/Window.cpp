/*
 * Keeps the window model: a session list ordered front to back, the active window derived from it,
 * and each window's controls, focus and menu handlers. construct builds the form, lists the window
 * and opens it; Show, Hide and Close change the list or the visible flag and then call
 * updateActivation, which raises the activation events. User actions enter through userEvent,
 * which drops them once the window is closed and holds a reference while the handler runs.
 * Handlers may show, hide or close windows, so state is set before they are called.
 */
#include "platform/Window.h"

#include <algorithm>
#include <exception>

#include "platform/Application.h"
#include "platform/EventLoop.h"
#include "platform/PushButton.h"
#include "platform/Services.h"
#include "platform/TextField.h"
#include "platform/UiBackend.h"

namespace fw {

namespace {

UiBackend::Session& session() { return uiBackend().session(); }

// Also adds a window that is not in the list yet, so the list never holds it twice.
void moveToFront(const std::shared_ptr<Window>& w) {
    auto& list = session().windows;
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
    list.insert(list.begin(), w);
}

// The active window is the front-most visible one; tell the one that lost
// that place and the one that gained it.
void updateActivation() {
    auto& s = session();
    auto next = Window::frontWindow();
    auto previous = s.active.lock();
    if (next == previous) return;
    // Stored before the events, so a handler that shows or hides a window compares against the new
    // state and does not raise the same change again.
    s.active = next;
    if (previous && !previous->isClosed())
        previous->userEvent("Deactivate", [p = previous.get()] { p->Deactivate(); });
    if (next) next->userEvent("Activate", [n = next.get()] { n->Activate(); });
}

} // namespace

Window::Window() = default;
Window::~Window() = default;

std::vector<std::shared_ptr<Window>> Window::openWindows() { return session().windows; }

std::shared_ptr<Window> Window::frontWindow() {
    for (auto& w : session().windows)
        if (w->Visible()) return w;
    return nullptr;
}

int WindowCount() { return int(session().windows.size()); }

std::shared_ptr<Window> WindowAt(int index) {
    auto& list = session().windows;
    if (index < 0 || index >= int(list.size())) return nullptr;
    return list[size_t(index)];
}

void Window::construct() {
    if (constructed_) return;
    Layout();
    CreateControls();
    AddMenuHandlers();
    constructed_ = true;
    // The form's wish is set aside and the flag cleared, so that the Show below sees a real change
    // and reports "Visible". Until then the window is listed at the back as hidden.
    const bool show = visible_;
    visible_ = false;
    session().windows.push_back(shared_from_this());
    uiBackend().attach(*this);
    attached_ = true;
    auto keep = shared_from_this();
    // Iterates over a copy, since an Open handler may add controls and reallocate controls_.
    // Controls added that way get their peer from adopt, but their Open is not called here.
    for (auto c : std::vector<std::shared_ptr<Control>>(controls_)) c->Open();
    Open();
    // An Open handler may already have closed the window.
    if (show && !closed_) Show();
}

void Window::adopt(const std::shared_ptr<Control>& control, const std::string& name, int index) {
    control->name_ = name;
    control->index_ = index;
    control->window_ = weak_from_this();
    controls_.push_back(control);
    // Before attachment the peer is left to construct, which attaches the whole form at once.
    if (attached_ && !closed_) uiBackend().attach(*this, *control);
}

std::shared_ptr<Control> Window::control(const std::string& name, int index) const {
    for (auto& c : controls_)
        if (c->Name() == name && c->Index() == index) return c;
    return nullptr;
}

int Window::controlSetCount(const std::string& name) const {
    return int(std::count_if(controls_.begin(), controls_.end(),
                             [&](const auto& c) { return c->Name() == name; }));
}

void Window::setFocus(const std::shared_ptr<RectControl>& control) {
    // The window holds the focus weakly, so a destroyed control reads as no focus. Passing null
    // clears it.
    if (focus_.lock() == control) return;
    focus_ = control;
    changed("Focus");
}

std::shared_ptr<PushButton> Window::defaultButton() const {
    // The first match in creation order wins; a default button that takes no user input is passed
    // over.
    for (auto& c : controls_)
        if (auto b = std::dynamic_pointer_cast<PushButton>(c); b && b->Default() && b->takesUserInput()) return b;
    return nullptr;
}

std::shared_ptr<PushButton> Window::cancelButton() const {
    for (auto& c : controls_)
        if (auto b = std::dynamic_pointer_cast<PushButton>(c); b && b->Cancel() && b->takesUserInput()) return b;
    return nullptr;
}

void Window::setWidth(int width) {
    const int dx = width - width_;
    if (dx == 0) return;
    width_ = width;
    changed("Width");
    resizeBy(dx, 0);
}

void Window::setHeight(int height) {
    const int dy = height - height_;
    if (dy == 0) return;
    height_ = height;
    changed("Height");
    resizeBy(0, dy);
}

void Window::resizeBy(int dx, int dy) {
    for (auto& c : controls_) {
        auto r = std::dynamic_pointer_cast<RectControl>(c);
        if (!r) continue;
        // Widening from 300 to 340 gives dx 40: a control locked on both sides grows from 100 to
        // 140, while one locked only on the right keeps its width and moves from 10 to 50.
        if (dx != 0 && r->LockRight()) {
            if (r->LockLeft()) r->setWidth(r->Width() + dx);
            else r->setLeft(r->Left() + dx);
        }
        if (dy != 0 && r->LockBottom()) {
            if (r->LockTop()) r->setHeight(r->Height() + dy);
            else r->setTop(r->Top() + dy);
        }
    }
}

void Window::setVisible(bool visible) {
    // During Layout this only records the wish, which construct reads later.
    if (!constructed_) {
        visible_ = visible;
        return;
    }
    if (visible) Show();
    else Hide();
}

void Window::Show() {
    if (closed_ || !constructed_) return;
    if (!visible_) {
        visible_ = true;
        changed("Visible");
    }
    // Done even when the window was already visible, since Show also serves to raise it.
    moveToFront(shared_from_this());
    changed("Front");
    updateActivation();
}

void Window::Hide() {
    if (closed_ || !visible_) return;
    visible_ = false;
    changed("Visible");
    updateActivation();
}

void Window::ShowModal() {
    if (closed_) return;
    auto keep = shared_from_this();
    Show();
    EventLoop::NestedScope modal;
    enterModal();
    // Leaves the modal state even when runModal throws. It is declared after keep, so it is
    // destroyed first, while the window still exists.
    struct Leave {
        Window* w;
        ~Leave() { w->leaveModal(); }
    } leave{this};
    uiBackend().runModal(*this);
}

void Window::Close() {
    if (closed_ || !constructed_) return;
    auto keep = shared_from_this();
    // Set before the Close event, so a handler that calls Close again returns at once and later
    // user events are dropped.
    closed_ = true;
    std::exception_ptr failure;
    try {
        CloseEvent();
    } catch (...) {
        // The exception is held back until the timers are stopped and the window is off the list,
        // then rethrown to the caller.
        failure = std::current_exception();
    }
    for (auto& c : controls_) c->windowClosing();
    if (visible_) {
        visible_ = false;
        changed("Visible");
    }
    auto& list = session().windows;
    list.erase(std::remove(list.begin(), list.end(), keep), list.end());
    uiBackend().detach(*this);
    // The window is no longer listed, so the next visible one becomes active. The closed window
    // gets no Deactivate event.
    updateActivation();
    // The last reference goes from the event loop, never inside this stack.
    if (auto& loop = services().loop) loop->post([keep] {});
    if (failure) std::rethrow_exception(failure);
}

void Window::AddMenuHandler(const std::string& itemName, std::function<bool()> handler) {
    menuHandlers_[itemName] = std::move(handler);
}

bool Window::runMenuHandler(const std::string& itemName) {
    auto it = menuHandlers_.find(itemName);
    // A name bound to an empty function counts as unbound.
    if (it == menuHandlers_.end() || !it->second) return false;
    auto keep = shared_from_this();
    auto handler = it->second; // the handler may rebind or close
    return handler();
}

void Window::userEvent(const std::string& what, const std::function<void()>& fn) {
    if (closed_) return;
    auto keep = shared_from_this();
    EventLoop::dispatch(what, fn);
}

void Window::userClose() {
    userEvent("CancelClose", [this] {
        // Close runs within this same event, so an exception it rethrows ends in the dispatch of
        // userEvent.
        if (!CancelClose(false)) Close();
    });
}

void Window::userActivate() {
    if (!visible_) return;
    // Show raises Activate itself if another window was active; for the window already active it
    // only reports "Front".
    userEvent("Activate", [this] { Show(); });
}

void Window::userKey(const std::string& key) {
    userEvent("KeyDown", [this, key] { handleKey(key, true); });
}

bool Window::userKeyFromPeer(const std::string& key) {
    // Stays false when the window is closed and the event is dropped. The capture by reference
    // needs dispatch to run the function before it returns.
    bool leftOver = false;
    userEvent("KeyDown", [this, key, &leftOver] { leftOver = handleKey(key, false); });
    return leftOver;
}

bool Window::handleKey(const std::string& key, bool enter) {
    if (key == Key::CommandPeriod) {
        // A command, not text: no filter sees it.
        if (isModal())
            if (auto b = cancelButton()) b->Action();
        return false;
    }
    auto text = std::dynamic_pointer_cast<TextEdit>(focus());
    // A focused text that takes no input is treated as no focus: its filter is skipped, but the
    // buttons still answer.
    if (text && !text->takesUserInput()) text = nullptr;
    if (text && text->KeyDown(key)) return false; // refused
    // Without a default button, Return goes on to the focused text like another key. In a
    // multi-line text it never presses the button.
    if ((key == Key::Return || key == Key::Enter) && !(text && text->multiline())) {
        if (auto b = defaultButton()) {
            b->Action();
            return false;
        }
    }
    if (key == Key::Escape) {
        if (auto b = cancelButton()) {
            b->Action();
            return false;
        }
    }
    if (!text) return false;
    // A peer's own editor enters the key itself, so entering it here as well would double it.
    if (enter) text->enterKey(key);
    return true;
}

void Window::userMouseDown(int x, int y) {
    userEvent("MouseDown", [this, x, y] { MouseDown(x, y); });
}

void Window::userResize(int width, int height) {
    if (!Resizable()) return;
    userEvent("Resize", [this, width, height] {
        // std::clamp needs its lower bound not above its upper one, so the minimum wins when the
        // limits cross: with a minimum of 400 and a maximum of 300, the width is 400.
        setWidth(std::clamp(width, MinWidth(), std::max(MinWidth(), MaxWidth())));
        setHeight(std::clamp(height, MinHeight(), std::max(MinHeight(), MaxHeight())));
    });
}

} // namespace fw
