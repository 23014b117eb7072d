#pragma once
// The peer of a status item: a QSystemTrayIcon whose menu is built from the
// model's entries each time it opens (internal to platform/qt).
#include <QPixmap>
#include <QPointer>
#include <memory>

#include "platform/NSStatusItemMBS.h"
#include "platform/Peer.h"

class QMenu;
class QObject;
class QSystemTrayIcon;

namespace fw::qt_backend {

class StatusItemPeer : public Peer {
public:
    explicit StatusItemPeer(NSStatusItemMBS& item);
    ~StatusItemPeer() override;
    void changed(std::string_view property) override;

    QSystemTrayIcon* tray() const { return tray_; }
    QMenu* menu() const { return menu_; }

private:
    void rebuildMenu();
    NSStatusItemMBS& item_;
    QPointer<QObject> context_;
    QPointer<QMenu> menu_;
    QPointer<QSystemTrayIcon> tray_;
    // Choices of an entry under way (shared with the menu's connections).
    std::shared_ptr<int> choosing_ = std::make_shared<int>(0);
};

// The icon's pixels: the picture, see-through where its mask is white.
QPixmap statusIconPixmap(const NSImageMBS* image);

// The tray icon showing a status item, or null; for tests.
QSystemTrayIcon* trayIconOf(const NSStatusItemMBS& item);

} // namespace fw::qt_backend
