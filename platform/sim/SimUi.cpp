/*
 * Stands in for the user of a program under test. Each modal window runs a loop that alternates
 * pumping the event loop with applying one queued answer, until the window is hidden or closed.
 * Nested modals draw on the same queue, so answers must be queued in the order the windows will
 * ask. An answer that cannot be carried out throws HarnessFailure.
 */
#include "platform/sim/SimUi.h"

#include <typeinfo>

#include "platform/EventLoop.h"
#include "platform/NSStatusItemMBS.h"
#include "platform/Exceptions.h"
#include "platform/PushButton.h"
#include "platform/Services.h"
#include "platform/TextField.h"
#include "platform/Utf8.h"
#include "platform/Window.h"

namespace fw::sim {

SimUi::~SimUi() = default;

// Counts characters, not bytes: "é" is two bytes in UTF-8 but one character wide.
int SimUi::textWidth(const Font& font, std::string_view text) { return width(utf8::count(text), font.size); }

int SimUi::lineHeight(const Font& font) { return height(font.size); }

std::shared_ptr<Picture> SimUi::colorIcon(int number) {
    // Looked up with find because operator[] would insert a null entry for an unknown number.
    auto it = colorIcons.find(number);
    return it == colorIcons.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<NSStatusItemMBS>> SimUi::statusItems() {
    std::vector<std::shared_ptr<NSStatusItemMBS>> out;
    for (auto& weak : session().statusItems)
        if (auto item = weak.lock(); item && item->isShown()) out.push_back(item);
    return out;
}

bool SimUi::chooseStatusMenuItem(int tag) {
    auto items = statusItems();
    // Walks from the back because the newest item is last.
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (auto entry = (*it)->itemWithTag(tag)) {
            entry->userChoose();
            return true;
        }
    return false;
}

std::string describeWindow(const Window& window) {
    std::string out = "window \"" + window.Title() + "\" (" + typeid(window).name() + ") with buttons";
    bool any = false;
    for (auto& c : window.controls())
        if (auto b = std::dynamic_pointer_cast<PushButton>(c); b && b->Visible()) {
            out += " [" + b->Caption() + "]";
            any = true;
        }
    if (!any) out += " (none)";
    return out;
}

void SimUi::runModal(Window& window) {
    // Holds a reference so that open() can still read the window if an answer drops its last other
    // owner.
    auto keep = window.shared_from_this();
    if (onModal) onModal(window);
    auto open = [&] { return window.Visible() && !window.isClosed(); };
    while (open()) {
        eventLoop().pumpEvents();
        // Pumped events may have closed the window; leaving here keeps the next answer for a later
        // modal.
        if (!open()) break;
        if (answers_.empty())
            throw HarnessFailure("unanswered modal " + describeWindow(window) +
                                 ": queue an answer (SimUi::answer...) before the question");
        Answer next = answers_.front();
        // Removed before it is applied: with A and B queued, if A opens a second modal, that
        // nested run must find B in front, not A again.
        answers_.erase(answers_.begin());
        apply(next, window);
    }
}

void SimUi::apply(const Answer& answer, Window& window) {
    switch (answer.kind) {
    case Answer::Button:
        for (auto& c : window.controls())
            if (auto b = std::dynamic_pointer_cast<PushButton>(c);
                b && b->Caption() == answer.text && b->takesUserInput()) {
                b->userClick();
                return;
            }
        throw HarnessFailure("no button \"" + answer.text + "\" to press in " + describeWindow(window));
    case Answer::Key:
        window.userKey(answer.text);
        return;
    case Answer::Type: {
        // The cast gives null when nothing, or something other than a text control, has the focus.
        std::shared_ptr<TextEdit> field =
            answer.control.empty() ? std::dynamic_pointer_cast<TextEdit>(window.focus())
                                   : window.controlAs<TextEdit>(answer.control);
        if (!field)
            throw HarnessFailure("no text control \"" + answer.control + "\" to type into in " + describeWindow(window));
        field->userType(answer.text);
        return;
    }
    case Answer::Act:
        window.userEvent("answer", [&] { answer.act(window); });
        return;
    }
}

} // namespace fw::sim
