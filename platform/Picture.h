#pragma once
// A picture: its size, where it came from (for the peer that draws it) and the
// transparency switch that makes its white areas show what lies beneath.
#include <memory>
#include <string>

namespace fw {

class Picture {
public:
    Picture(int width, int height, std::string sourcePath = "")
        : width_(width), height_(height), path_(std::move(sourcePath)) {}

    // Reads a PNG file's size; nullptr when the file is missing or no PNG.
    static std::shared_ptr<Picture> Open(const std::string& path);

    int Width() const { return width_; }
    int Height() const { return height_; }
    const std::string& sourcePath() const { return path_; }
    int Transparent() const { return transparent_; }
    void setTransparent(int on) { transparent_ = on; }

private:
    int width_;
    int height_;
    std::string path_;
    int transparent_ = 0;
};

} // namespace fw
