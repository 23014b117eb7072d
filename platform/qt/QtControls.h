#pragma once
// The control peers and the drawing they share (internal to platform/qt).
#include <QPixmap>
#include <vector>

#include "platform/Graphics.h"

class QPainter;
class QStyle;
class QWidget;

namespace fw {
class RectControl;
}

namespace fw::qt_backend {

class RectPeer;

// The control's peer, its widget a child of parent.
RectPeer* makeControlPeer(RectControl& control, QWidget* parent);
// The picture's pixels (white made see-through when it is Transparent).
QPixmap pixmapOf(const Picture& picture);
// Draws what a Paint handler recorded.
void replay(QPainter& painter, const std::vector<DrawOp>& ops, QStyle* style);

} // namespace fw::qt_backend
