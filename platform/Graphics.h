#pragma once
// A drawing context. It measures with the installed UI's text metrics and
// records what is drawn on it, in order, so that a Paint handler's result can
// be read headless and replayed by a real peer.
#include <memory>
#include <string>
#include <vector>

#include "platform/Font.h"
#include "platform/Picture.h"

namespace fw {

struct DrawOp {
    enum Kind { DrawPicture, DrawText, NoteIcon, StopIcon, CautionIcon };
    Kind kind = DrawText;
    int x = 0, y = 0;            // for text: start of the first baseline
    int width = 0, height = 0;   // picture: drawn size; text: wrap width (0 = none)
    std::shared_ptr<Picture> picture;
    std::string text;
    std::vector<std::string> lines; // text as wrapped, one entry per line
    Font font;
    Color color;
};

class Graphics {
public:
    Graphics(int width = 0, int height = 0) : width_(width), height_(height) {}

    int Width() const { return width_; }
    int Height() const { return height_; }

    std::string TextFont = "System";
    int TextSize = 0;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    Color ForeColor = Black;

    Font font() const { return Font{TextFont, TextSize, Bold, Italic, Underline}; }

    // Width of the text in the current font, in whole pixels.
    int StringWidth(const std::string& text) const;
    // Height of one line of text in the current font.
    int TextHeight() const;

    // Full size when width or height is negative.
    void DrawPicture(std::shared_ptr<Picture> picture, int x, int y, int width = -1, int height = -1);
    // Wraps at word boundaries to wrapWidth when it is positive; a word wider
    // than the whole width is broken between characters.
    void DrawString(const std::string& text, int x, int y, int wrapWidth = 0);
    void DrawNoteIcon(int x, int y) { icon(DrawOp::NoteIcon, x, y); }
    void DrawStopIcon(int x, int y) { icon(DrawOp::StopIcon, x, y); }
    void DrawCautionIcon(int x, int y) { icon(DrawOp::CautionIcon, x, y); }

    const std::vector<DrawOp>& ops() const { return ops_; }

    // The lines text falls into when wrapped to width in font (width <= 0: one
    // line per carriage-return-separated paragraph).
    static std::vector<std::string> wrap(const std::string& text, const Font& font, int width);

private:
    void icon(DrawOp::Kind kind, int x, int y);
    int width_;
    int height_;
    std::vector<DrawOp> ops_;
};

} // namespace fw
