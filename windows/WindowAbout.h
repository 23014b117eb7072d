#pragma once
// The About window: the maker's logo, the product's name, tag line and
// version, and the maker's home page and e-mail address as links that
// underline under the pointer and open with a press.
#include <memory>
#include <string>

#include "platform/Canvas.h"
#include "platform/Label.h"
#include "platform/Window.h"

class WindowAbout : public fw::Window {
public:
    // The open About window, or a new one (shown at once).
    static std::shared_ptr<WindowAbout> Instance();

    // The pointer is over the home-page link / the e-mail link.
    bool webflag = false;
    bool mailflag = false;

    // Control accessors.
    std::shared_ptr<fw::Canvas> Canvas1() const;
    std::shared_ptr<fw::Label> StaticText1() const;
    std::shared_ptr<fw::Label> StaticText8() const;
    std::shared_ptr<fw::Label> StaticText2() const;
    std::shared_ptr<fw::Label> webtext() const;
    std::shared_ptr<fw::Label> StaticText5() const;
    std::shared_ptr<fw::Label> mailtext() const;
    std::shared_ptr<fw::Label> StaticText6() const;
    std::shared_ptr<fw::Label> StaticText7() const;
    std::shared_ptr<fw::Label> StaticText9() const;

protected:
    void Layout() override;
    void CreateControls() override;
    virtual void _CreateControls0();
    void AddMenuHandlers() override;
    void EnableMenuItems() override;
    bool MouseDown(int x, int y) override;
    void Deactivate() override;

    void webtext_MouseExit();
    void webtext_MouseEnter();
    void mailtext_MouseExit();
    void mailtext_MouseEnter();
    bool _FileClose_Action();

private:
    // A link under the pointer is underlined and armed; off it, plain.
    static void lHover(fw::Label& link, bool& flag, bool over);
    // Opens the address a link shows (without its enclosing angle brackets).
    static void lOpenLink(const fw::Label& link);
};
