/*
 * Turns drawing calls into DrawOp records appended to ops_ in call order; nothing is painted here.
 * Text is measured and wrapped through uiBackend() with the font as it stands at the call, so a
 * record keeps its own font, colour and lines whatever is set afterwards. Picture::Open takes a
 * PNG's size from its header without decoding the image.
 */
#include "platform/Graphics.h"

#include <algorithm>
#include <fstream>

#include "platform/Services.h"
#include "platform/UiBackend.h"
#include "platform/Utf8.h"

namespace fw {

int Graphics::StringWidth(const std::string& text) const { return uiBackend().textWidth(font(), text); }

int Graphics::TextHeight() const { return uiBackend().lineHeight(font()); }

void Graphics::DrawPicture(std::shared_ptr<Picture> picture, int x, int y, int width, int height) {
    DrawOp op;
    op.kind = DrawOp::DrawPicture;
    op.x = x;
    op.y = y;
    // A negative size takes the picture's own; with a null picture it stays negative. Both sizes
    // must be read before the pointer is moved into the record below.
    op.width = width < 0 && picture ? picture->Width() : width;
    op.height = height < 0 && picture ? picture->Height() : height;
    op.picture = std::move(picture);
    ops_.push_back(std::move(op));
}

void Graphics::DrawString(const std::string& text, int x, int y, int wrapWidth) {
    DrawOp op;
    op.kind = DrawOp::DrawText;
    op.x = x;
    op.y = y;
    op.width = wrapWidth > 0 ? wrapWidth : 0;
    op.text = text;
    op.font = font();
    op.color = ForeColor;
    op.lines = wrap(text, op.font, wrapWidth);
    ops_.push_back(std::move(op));
}

void Graphics::icon(DrawOp::Kind kind, int x, int y) {
    DrawOp op;
    op.kind = kind;
    op.x = x;
    op.y = y;
    op.width = op.height = 32;
    ops_.push_back(std::move(op));
}

// Fills each line greedily. With room for five equally wide characters, "aa bb cc" gives "aa bb"
// and "cc".
std::vector<std::string> Graphics::wrap(const std::string& text, const Font& font, int width) {
    std::vector<std::string> lines;
    auto& ui = uiBackend();
    auto fits = [&](const std::string& s) { return width <= 0 || ui.textWidth(font, s) <= width; };
    size_t start = 0;
    for (;;) {
        const size_t cr = text.find('\r', start);
        const std::string paragraph = text.substr(start, cr == std::string::npos ? std::string::npos : cr - start);
        std::string line;
        size_t i = 0;
        // Runs once more when i equals the size, so an empty paragraph or a trailing blank yields
        // an empty word: "a " keeps its blank.
        while (i <= paragraph.size()) {
            size_t blank = paragraph.find(' ', i);
            if (blank == std::string::npos) blank = paragraph.size();
            std::string word = paragraph.substr(i, blank - i);
            std::string candidate = line.empty() ? word : line + " " + word;
            if (fits(candidate)) {
                line = candidate;
            } else {
                if (!line.empty()) lines.push_back(line);
                // A word wider than the whole width breaks between characters.
                line.clear();
                for (const auto& ch : utf8::chars(word)) {
                    // A line takes at least one character even when that alone is too wide, so no
                    // empty line is pushed here. The word's tail stays in line for the next word
                    // to join.
                    if (!line.empty() && !fits(line + ch)) {
                        lines.push_back(line);
                        line.clear();
                    }
                    line += ch;
                }
            }
            i = blank + 1;
        }
        // Pushed even when empty: "a\r" gives "a" and an empty line.
        lines.push_back(line);
        if (cr == std::string::npos) break;
        start = cr + 1;
    }
    return lines;
}

std::shared_ptr<Picture> Picture::Open(const std::string& path) {
    // A PNG starts with its 8-byte signature and the IHDR chunk, whose first
    // fields are the width and height, big-endian.
    std::ifstream in(path, std::ios::binary);
    // Signature 8, chunk length 4, chunk type 4, width 4 and height 4 make 24 bytes; a shorter
    // file fails the read and gives null.
    unsigned char head[24];
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return nullptr;
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!std::equal(sig, sig + 8, head) || std::string(reinterpret_cast<char*>(head + 12), 4) != "IHDR")
        return nullptr;
    auto be = [&](int at) { return int(head[at]) << 24 | int(head[at + 1]) << 16 | int(head[at + 2]) << 8 | int(head[at + 3]); };
    return std::make_shared<Picture>(be(16), be(20), path);
}

} // namespace fw
