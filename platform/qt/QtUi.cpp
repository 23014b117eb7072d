#include "platform/qt/QtUi.h"

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenuBar>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "platform/Application.h"
#include "platform/MenuBar.h"
#include "platform/Window.h"
#include "platform/qt/QtControls.h"
#include "platform/qt/QtPeers.h"
#include "platform/linux/Spawn.h"
#include "platform/qt/QtStatusItem.h"
#include "platform/qt/QtXWindow.h"
#include "platform/Services.h"

namespace fw::qt_backend {

QFont qtFont(const Font& font) {
    static const char* const fixedFaces[] = {"Monaco", "Courier", "Courier New", "Menlo"};
    static const char* const systemFaces[] = {"", "System", "SmallSystem", "Geneva", "Lucida Grande"};
    auto among = [&](const auto& list) {
        return std::any_of(std::begin(list), std::end(list), [&](const char* n) { return font.name == n; });
    };
    QFont q;
    if (among(fixedFaces)) {
        q = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    } else {
        q = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        if (!among(systemFaces)) q.setFamily(QString::fromStdString(font.name));
    }
    q.setPixelSize(font.size > 0 ? font.size : 13);
    q.setBold(font.bold);
    q.setItalic(font.italic);
    q.setUnderline(font.underline);
    return q;
}

QString toQt(const std::string& text) {
    QString s = QString::fromStdString(text);
    s.replace("\r\n", "\n");
    s.replace('\r', '\n');
    return s;
}

std::string fromQt(const QString& text) {
    QString s = text;
    s.replace('\n', '\r');
    return s.toStdString();
}

QString shortcutToQt(const std::string& shortcut) {
    // The Mac's Control key is Meta to Qt; its Command key is Control here.
    QString s = QString::fromStdString(shortcut);
    s.replace("Ctrl+", "Meta+", Qt::CaseInsensitive);
    s.replace("Cmd+", "Ctrl+", Qt::CaseInsensitive);
    s.replace("Option+", "Alt+", Qt::CaseInsensitive);
    return s;
}

QWidget* widgetOf(const UiObject& object) {
    if (auto* w = dynamic_cast<WindowPeer*>(object.peer())) return w->top();
    if (auto* c = dynamic_cast<RectPeer*>(object.peer())) return c->widget();
    return nullptr;
}

void raiseWindow(QWidget* top) {
    // Qt's offscreen platform stacks nothing (and says so on every raise).
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) top->raise();
    top->activateWindow();
}

QtUi::QtUi() : context_(std::make_unique<QObject>()) {
    // Windows come and go with the model; only Quit ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // The application is active while one of its windows is.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, context_.get(), [](Qt::ApplicationState state) {
        if (auto* app = Application::current()) app->userSetActive(state == Qt::ApplicationActive);
    });
}

QtUi::~QtUi() { discardWindows(); }

void QtUi::attach(Window& window) {
    auto peer = std::make_unique<WindowPeer>(*this, window);
    WindowPeer* w = peer.get();
    window.setPeer(std::move(peer));
    for (auto p : {"Title", "Frame", "Width", "Backdrop"}) w->changed(p);
    for (auto& c : window.controls()) attach(window, *c);
}

void QtUi::attach(Window& window, Control& control) {
    auto* rect = dynamic_cast<RectControl*>(&control);
    auto* w = dynamic_cast<WindowPeer*>(window.peer());
    if (!rect || !w) return;
    RectPeer* peer = makeControlPeer(*rect, w->content());
    control.setPeer(std::unique_ptr<Peer>(peer));
    peer->syncAll();
}

void QtUi::attach(MenuBar& bar) {
    if (!bar.peer()) bar.setPeer(std::make_unique<MenuBarPeer>(*this, bar));
    for (auto* w : windowPeers_) w->repopulateMenus();
}

void QtUi::detach(Window& window) {
    if (auto* w = widgetOf(window)) w->hide();
    modalStateChanged(window);
}

void QtUi::windowPeerCreated(WindowPeer* peer) { windowPeers_.push_back(peer); }

void QtUi::windowPeerGone(WindowPeer* peer) {
    windowPeers_.erase(std::remove(windowPeers_.begin(), windowPeers_.end(), peer), windowPeers_.end());
}

void QtUi::populate(QMenuBar* qbar) {
    auto bar = session().menuBar;
    if (auto* peer = bar ? dynamic_cast<MenuBarPeer*>(bar->peer()) : nullptr) peer->populate(qbar);
    else qbar->clear();
}

bool QtUi::handleShortcut(QKeyEvent* event) {
    if (!(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier))) return false;
    auto bar = session().menuBar;
    if (!bar) return false;
    const QKeySequence pressed(event->keyCombination());
    std::string hit;
    forEachItem(*bar, [&](MenuItem& item) {
        if (hit.empty() && !item.KeyboardShortcut().empty() &&
            QKeySequence(shortcutToQt(item.KeyboardShortcut())).matches(pressed) == QKeySequence::ExactMatch)
            hit = item.Name();
    });
    if (hit.empty()) return false;
    bar->userChoose(hit);
    return true;
}

void QtUi::runModal(Window& window) {
    auto keep = window.shared_from_this();
    QPointer<QWidget> top = widgetOf(window);
    QEventLoop loop;
    QEventLoop* outer = modalLoops_.count(&window) ? modalLoops_[&window] : nullptr;
    modalLoops_[&window] = &loop;
    if (top) {
        // A modal dialog was mapped modal already. Another window shown plain
        // must be shown anew to take modality: withdrawn first, and mapped
        // again only once the window manager let go of it.
        if (!top->isVisible()) top->setWindowModality(Qt::ApplicationModal);
        else if (!top->isModal()) showAgain(top, [&] { top->setWindowModality(Qt::ApplicationModal); });
        if (!top->isVisible() && window.Visible() && !window.isClosed()) top->show();
        if (top->isVisible()) raiseWindow(top);
    }
    // A window the model shows that the window manager lost (it dropped the
    // map) would leave the user before an empty screen for good: ask for the
    // map again (no unmap first: a slow manager may still hold the first).
    QTimer watch;
    int unseenMs = 0;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!top || !top->isVisible() || !window.Visible() || window.isClosed() ||
            !lostByWindowManager(top->internalWinId())) {
            unseenMs = 0;
            return;
        }
        unseenMs += kModalWatchMs;
        if (unseenMs < kModalLostMs) return;
        unseenMs = 0;
        consoleLine("The window \"" + window.Title() + "\" was not on screen: it is mapped again");
        askToMap(top->internalWinId());
    });
    watch.start(kModalWatchMs);
    while (window.Visible() && !window.isClosed()) loop.exec();
    if (outer) modalLoops_[&window] = outer;
    else modalLoops_.erase(&window);
    // The window is hidden or closed by now; the next show gives it the
    // modality it then needs (no burst of unmap and map here).
}

bool QtUi::inModalRun(const Window& window) const { return modalLoops_.count(const_cast<Window*>(&window)) > 0; }

void QtUi::modalStateChanged(Window& window) {
    auto it = modalLoops_.find(&window);
    if (it != modalLoops_.end() && (!window.Visible() || window.isClosed())) it->second->quit();
}

void QtUi::messageBox(const std::string& message) {
    QWidget* parent = nullptr;
    if (auto front = Window::frontWindow()) parent = widgetOf(*front);
    // The window behind may close, and take its children along, while the
    // box is up: the box is not ours to delete then.
    QPointer<QMessageBox> box =
        new QMessageBox(QMessageBox::NoIcon, QCoreApplication::applicationName(), toQt(message), QMessageBox::Ok, parent);
    box->exec();
    delete box.data();
}

void QtUi::beep() { QApplication::beep(); }

bool QtUi::showURL(const std::string& url) { return linux_backend::showURLWithXdgOpen(url); }

int QtUi::textWidth(const Font& font, std::string_view text) {
    QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
    s.remove('\r');
    s.remove('\n');
    return QFontMetrics(qtFont(font)).horizontalAdvance(s);
}

int QtUi::lineHeight(const Font& font) { return QFontMetrics(qtFont(font)).lineSpacing(); }

std::shared_ptr<Picture> QtUi::colorIcon(int) { return nullptr; }

std::string QtUi::clipboardText() { return fromQt(QGuiApplication::clipboard()->text()); }

void QtUi::setClipboardText(const std::string& text) { QGuiApplication::clipboard()->setText(toQt(text)); }

bool QtUi::statusItemsAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void QtUi::attach(NSStatusItemMBS& item) { item.setPeer(std::make_unique<StatusItemPeer>(item)); }

} // namespace fw::qt_backend
