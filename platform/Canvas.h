#pragma once
#include <memory>

#include "platform/Control.h"
#include "platform/Graphics.h"
#include "platform/Picture.h"

namespace fw {

// A canvas: a backdrop picture and whatever its Paint handler draws on top.
class Canvas : public RectControl {
public:
    FW_PROPERTY(std::shared_ptr<Picture>, Backdrop, nullptr)

    virtual void Paint(Graphics& g) {
        if (onPaint) onPaint(g);
    }
    std::function<void(Graphics&)> onPaint;

    // Asks for a repaint (the peer paints again; headless nothing happens).
    void Refresh() { changed("Paint"); }

    // Runs Paint on a fresh drawing context of the canvas's size and returns
    // what it drew: what a peer shows, and what a test reads.
    Graphics render();
};

} // namespace fw
