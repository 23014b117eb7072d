#pragma once
// The headless user interface of tests. Modal windows are answered from a queue
// the test fills beforehand; a modal left without an answer fails at once with
// a HarnessFailure naming the window and its buttons, instead of blocking.
//
// Text metrics are the fixed rule of FixedTextMetrics.h, which a test can
// compute.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/FixedTextMetrics.h"
#include "platform/UiBackend.h"

namespace fw::sim {

class SimUi : public UiBackend {
public:
    ~SimUi() override;

    // What the user does to the modal window in front, one answer at a time.
    struct Answer {
        enum Kind { Button, Key, Type, Act } kind;
        std::string text;                  // caption, key or text
        std::string control;               // Type: the field's name; empty: the focused one
        std::function<void(Window&)> act;  // Act: anything else
    };
    // Clicks the visible, enabled push button with exactly this caption.
    void answerButton(const std::string& caption) { answers_.push_back({Answer::Button, caption, "", {}}); }
    // Presses a key (Key::Return, Key::Escape ...).
    void answerKey(const std::string& key) { answers_.push_back({Answer::Key, key, "", {}}); }
    // Types text into the named text control (or the focused one).
    void answerType(const std::string& text, const std::string& control = "") {
        answers_.push_back({Answer::Type, text, control, {}});
    }
    void answerWith(std::function<void(Window&)> act) { answers_.push_back({Answer::Act, "", "", std::move(act)}); }
    size_t pendingAnswers() const { return answers_.size(); }

    // Called as each modal run starts, with the window as it shows.
    std::function<void(Window&)> onModal;

    // What the program showed and did.
    std::vector<std::string> messages; // message boxes, in order
    int beeps = 0;
    std::vector<std::string> urls;
    // The desktop has no handler for the URLs shown from now on.
    bool urlsFail = false;
    // Colour icon resources by number.
    std::map<int, std::shared_ptr<Picture>> colorIcons;

    // Whether the desktop has a tray for status items.
    bool trayAvailable = true;
    // The status items in the tray, oldest first.
    std::vector<std::shared_ptr<NSStatusItemMBS>> statusItems();
    // The user opens a status item's menu and chooses the entry with that tag
    // (in the newest item that has one). False when no item in the tray has it.
    bool chooseStatusMenuItem(int tag);

    void runModal(Window& window) override;
    void messageBox(const std::string& message) override { messages.push_back(message); }
    void beep() override { ++beeps; }
    bool showURL(const std::string& url) override {
        urls.push_back(url);
        return !urlsFail;
    }
    int textWidth(const Font& font, std::string_view text) override;
    int lineHeight(const Font& font) override;
    std::shared_ptr<Picture> colorIcon(int number) override;
    bool statusItemsAvailable() override { return trayAvailable; }

    // The rule above, for tests to compute expectations with.
    static int width(size_t characters, int size) { return fixedTextWidth(characters, size); }
    static int height(int size) { return fixedLineHeight(size); }

private:
    void apply(const Answer& answer, Window& window);
    std::vector<Answer> answers_;
};

// Describes a window for a failure message: its title, class and buttons.
std::string describeWindow(const Window& window);

} // namespace fw::sim
