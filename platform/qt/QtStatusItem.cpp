#include "platform/qt/QtStatusItem.h"

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QImage>
#include <QMenu>
#include <QSystemTrayIcon>

#include "platform/qt/QtUi.h"

namespace fw::qt_backend {

QPixmap statusIconPixmap(const NSImageMBS* image) {
    QPixmap pixmap;
    if (image && image->picture()) pixmap.load(QString::fromStdString(image->picture()->sourcePath()));
    if (pixmap.isNull()) {
        // No picture to be had: the application's icon, or a plain square,
        // so the item can still be found and clicked.
        pixmap = QApplication::windowIcon().pixmap(16, 16);
        if (pixmap.isNull()) {
            pixmap = QPixmap(16, 16);
            pixmap.fill(Qt::darkGray);
        }
        return pixmap;
    }
    if (image->mask()) {
        const QImage mask(QString::fromStdString(image->mask()->sourcePath()));
        if (!mask.isNull() && mask.size() == pixmap.size())
            pixmap.setMask(QBitmap::fromImage(mask.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither)));
    }
    return pixmap;
}

StatusItemPeer::StatusItemPeer(NSStatusItemMBS& item) : item_(item), context_(new QObject) {
    menu_ = new QMenu;
    tray_ = new QSystemTrayIcon;
    tray_->setContextMenu(menu_);
    QObject::connect(menu_, &QMenu::aboutToShow, context_, [this] { rebuildMenu(); });
    // A click opens the menu, as the right button does.
    QObject::connect(tray_, &QSystemTrayIcon::activated, context_, [this](QSystemTrayIcon::ActivationReason why) {
        if (why == QSystemTrayIcon::Trigger && menu_ && !menu_->isVisible()) menu_->popup(QCursor::pos());
    });
    tray_->setToolTip(QApplication::applicationName());
    changed("image");
    rebuildMenu();
    tray_->show();
}

StatusItemPeer::~StatusItemPeer() {
    delete context_.data(); // no signal reaches the model any more
    if (tray_) tray_->hide();
    if (*choosing_ > 0) {
        // An entry's action took the item away while its menu still
        // delivers the choice: the widgets go once that has returned.
        if (tray_) tray_->deleteLater();
        if (menu_) menu_->deleteLater();
        return;
    }
    delete tray_.data();
    delete menu_.data();
}

void StatusItemPeer::changed(std::string_view p) {
    if (p == "image" && tray_) tray_->setIcon(QIcon(statusIconPixmap(item_.image().get())));
    else if (p == "Menu") rebuildMenu();
}

void StatusItemPeer::rebuildMenu() {
    if (!menu_) return;
    menu_->clear();
    auto model = item_.Menu();
    if (!model) return;
    for (auto& entry : model->items()) {
        if (entry->isSeparator()) {
            menu_->addSeparator();
            continue;
        }
        // Titles are plain text: an "&" is shown, not taken as a mnemonic.
        QAction* action = menu_->addAction(toQt(entry->Title()).replace("&", "&&"));
        action->setEnabled(entry->Enabled());
        const std::weak_ptr<NSMenuItemMBS> weak = entry;
        QObject::connect(action, &QAction::triggered, context_, [weak, choosing = choosing_] {
            ++*choosing;
            if (auto e = weak.lock()) e->userChoose();
            --*choosing;
        });
    }
}

QSystemTrayIcon* trayIconOf(const NSStatusItemMBS& item) {
    auto* peer = dynamic_cast<StatusItemPeer*>(item.peer());
    return peer ? peer->tray() : nullptr;
}

} // namespace fw::qt_backend
