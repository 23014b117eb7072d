#pragma once
// An image for a status item: a picture and, optionally, its mask (black
// where the picture shows, white where it is see-through).
#include <memory>

#include "platform/Picture.h"

namespace fw {

class NSImageMBS {
public:
    explicit NSImageMBS(std::shared_ptr<Picture> picture, std::shared_ptr<Picture> mask = nullptr)
        : picture_(std::move(picture)), mask_(std::move(mask)) {}

    // Null when the picture could not be had.
    const std::shared_ptr<Picture>& picture() const { return picture_; }
    const std::shared_ptr<Picture>& mask() const { return mask_; }

private:
    std::shared_ptr<Picture> picture_;
    std::shared_ptr<Picture> mask_;
};

} // namespace fw
