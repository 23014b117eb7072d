// The window peer, the common part of the control peers, and the menus.
#include "platform/qt/QtPeers.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>

#include "platform/Application.h"
#include "platform/EventLoop.h"
#include "platform/Services.h"
#include "platform/UiBackend.h"
#include "platform/qt/QtControls.h"
#include "platform/qt/QtUi.h"
#include "platform/qt/QtXWindow.h"

namespace fw::qt_backend {

// Joins the model's windows, controls and menus to Qt widgets, in both directions. A model change
// reaches a peer's changed() as a property name and is pushed to the widget; a Qt event goes the
// other way, through the two window widgets or a PeerFilter, into the model's user calls. syncing_
// in window peers and updating_ in control peers mark the work in progress, so that one direction
// need not echo the other. Key, press, close and control actions run under a HoldWindow, since
// they may close the window. Menu peers are made on first use and shared by the menu bars of all
// document windows.
HoldWindow::~HoldWindow() {
    // A closed window may have its last reference here. Moving it into an empty posted call delays
    // the release until the loop gets to that call; with no loop, or a window still open, the
    // member simply lets go at the end of the destructor.
    if (window_ && window_->isClosed())
        if (auto& loop = services().loop) loop->post([w = std::move(window_)] {});
}

std::string frameworkKey(QKeyEvent* e) {
    // Control stands in for the Command key.
    if (e->key() == Qt::Key_Period && (e->modifiers() & Qt::ControlModifier)) return Key::CommandPeriod;
    // Must come after the period test, which is the one Control combination with a key of its own.
    // Other Control or Meta combinations yield an empty key, so userKey() leaves them to Qt.
    if (e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return {};
    switch (e->key()) {
    case Qt::Key_Return: return Key::Return;
    case Qt::Key_Enter: return Key::Enter;
    case Qt::Key_Escape: return Key::Escape;
    case Qt::Key_Backspace: return Key::Backspace;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab; both become the same key here.
    case Qt::Key_Backtab: return Key::Tab;
    case Qt::Key_Left: return Key::Left;
    case Qt::Key_Right: return Key::Right;
    case Qt::Key_Up: return Key::Up;
    case Qt::Key_Down: return Key::Down;
    case Qt::Key_Delete: return Key::Delete;
    default: break;
    }
    const QString text = e->text();
    // Control codes and DEL are not text. Only the first UTF-16 unit is tested: "a" (97) passes,
    // while a key giving code 27 or no text at all yields an empty string.
    if (text.isEmpty() || text.at(0).unicode() < 32 || text.at(0).unicode() == 127) return {};
    return text.toStdString();
}

// Windows.

namespace {

class TopWidget : public QWidget {
public:
    TopWidget(WindowPeer* peer) : peer_(peer) {}
    // After this the widget can outlive its peer for a moment: each handler tests peer_ and then
    // does no more than plain QWidget handling.
    void cut() { peer_ = nullptr; }

protected:
    void closeEvent(QCloseEvent* e) override {
        // The model decides: CancelClose, then Close, which hides this widget.
        e->ignore();
        if (peer_) peer_->userClose();
    }
    void changeEvent(QEvent* e) override {
        QWidget::changeEvent(e);
        // Qt sends ActivationChange on losing activation as well as on gaining it;
        // isActiveWindow() lets only the gain through.
        if (peer_ && e->type() == QEvent::ActivationChange && isActiveWindow()) peer_->userActivated();
    }
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        if (peer_) peer_->userResized();
    }
    void moveEvent(QMoveEvent* e) override {
        QWidget::moveEvent(e);
        // Spontaneous moves come from the window system. Moves made by the program's own move()
        // are left out, as the model already holds those positions.
        if (peer_ && e->spontaneous()) peer_->userMoved();
    }
    void keyPressEvent(QKeyEvent* e) override {
        // Keys the model has no use for go on to QWidget, whose default ignores them.
        if (!peer_ || !peer_->userKey(e)) QWidget::keyPressEvent(e);
    }

private:
    WindowPeer* peer_;
};

class ContentWidget : public QWidget {
public:
    ContentWidget(WindowPeer* peer, QWidget* parent) : QWidget(parent), peer_(peer) {}
    void cut() { peer_ = nullptr; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (peer_) peer_->paintBackdrop(this);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (peer_ && e->button() == Qt::LeftButton) {
            const QPoint at = e->position().toPoint();
            peer_->userPress(at.x(), at.y());
        }
    }

private:
    WindowPeer* peer_;
};

} // namespace

WindowPeer::WindowPeer(QtUi& ui, Window& window) : ui_(ui), window_(window) {
    top_ = new TopWidget(this);
    content_ = new ContentWidget(this, top_);
    content_->setAutoFillBackground(false);
    top_->setFocusPolicy(Qt::StrongFocus);
    // Comes last, so that the UI is handed a peer whose two widgets already exist.
    ui_.windowPeerCreated(this);
}

WindowPeer::~WindowPeer() {
    // The UI forgets this peer before anything is taken apart, so it cannot reach a half-destroyed
    // one.
    ui_.windowPeerGone(this);
    if (top_) {
        // Nothing reaches a model object while the widgets go.
        for (auto* child : top_->findChildren<QObject*>()) {
            // findChildren() also goes through nested children, so the filters of controls deep
            // inside the content are cut too. Deleting widgets can still send events, and those
            // must find no peer.
            if (auto* f = dynamic_cast<PeerFilter*>(child)) f->cut();
            if (auto* c = dynamic_cast<ContentWidget*>(child)) c->cut();
        }
        // The static cast holds because the constructor is the only place that sets top_, and it
        // makes a TopWidget.
        static_cast<TopWidget*>(top_.data())->cut();
        delete top_.data();
    }
}

// Takes the size hint rather than the current height, so the value is usable before the bar has
// been laid out.
int WindowPeer::menuBarHeight() const { return menuBar_ ? menuBar_->sizeHint().height() : 0; }

void WindowPeer::repopulateMenus() {
    // Document windows carry the application's menus; dialogs and floating
    // windows have none.
    if (window_.Frame() == Window::Document) {
        if (!menuBar_) {
            menuBar_ = new QMenuBar(top_);
            menuBar_->setNativeMenuBar(false);
        }
        ui_.populate(menuBar_);
    }
    // menuBar_ is a QPointer and turns null with the delete, so the next line skips it and
    // applySize() counts a height of 0.
    if (menuBar_ && (window_.Frame() != Window::Document || menuBar_->actions().isEmpty())) delete menuBar_.data();
    if (menuBar_) menuBar_->show();
    applySize();
}

void WindowPeer::applyFlags() {
    const int frame = window_.Frame();
    Qt::WindowFlags flags = frame == Window::MovableModal || frame == Window::ModalDialog ? Qt::Dialog
                            : frame == Window::Floating                                  ? Qt::Tool
                                                                                         : Qt::Window;
    if (frame == Window::PlainBox) flags |= Qt::FramelessWindowHint;
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (window_.CloseButton()) flags |= Qt::WindowCloseButtonHint;
    if (window_.MinimizeButton()) flags |= Qt::WindowMinimizeButtonHint;
    if (window_.MaximizeButton()) flags |= Qt::WindowMaximizeButtonHint;
    // setWindowFlags() hides a visible window, so an unchanged set must not get that far. A
    // visible window with new flags goes through showAgain() for the same reason.
    if (top_->windowFlags() == flags) return;
    if (top_->isVisible()) showAgain(top_, [&] { top_->setWindowFlags(flags); });
    else top_->setWindowFlags(flags);
}

Qt::WindowModality WindowPeer::modality() const {
    const bool modal = window_.Frame() == Window::MovableModal || window_.Frame() == Window::ModalDialog;
    return modal || ui_.inModalRun(window_) ? Qt::ApplicationModal : Qt::NonModal;
}

void WindowPeer::applySize() {
    // The model's sizes mean the content alone; the top widget adds the menu bar. With a 400 by
    // 300 window and a bar 24 high, the top widget is 400 by 324 and the content starts at y 24.
    const int mbh = menuBarHeight();
    const int w = window_.Width();
    const int h = window_.Height() + mbh;
    if (window_.Resizable()) {
        top_->setMinimumSize(std::max(window_.MinWidth(), 0), std::max(window_.MinHeight(), 0) + mbh);
        // Qt accepts no widget size above QWIDGETSIZE_MAX, so larger model limits are cut to it.
        top_->setMaximumSize(std::min(window_.MaxWidth(), QWIDGETSIZE_MAX), std::min(window_.MaxHeight() + mbh, QWIDGETSIZE_MAX));
        top_->resize(w, h);
    } else {
        top_->setFixedSize(w, h);
    }
    if (menuBar_) menuBar_->setGeometry(0, 0, w, mbh);
    content_->setGeometry(0, mbh, w, window_.Height());
}

void WindowPeer::place() {
    // First appearance: centred where the form asks for it (modal frames
    // over the front window), else where the model says.
    placed_ = true;
    QRect area;
    const int placement = window_.Placement();
    const bool modal = window_.Frame() == Window::MovableModal || window_.Frame() == Window::ModalDialog;
    if (placement == Window::PlacementParent || placement == Window::PlacementParentWindow || modal) {
        // The first other visible window with a Qt widget in openWindows() gives the area to
        // centre over. If there is none, the screen's available area is used below.
        for (auto& other : Window::openWindows())
            if (other.get() != &window_ && other->Visible())
                if (auto* w = widgetOf(*other)) {
                    area = w->frameGeometry();
                    break;
                }
    }
    if (area.isNull() && (placement != Window::PlacementDefault || modal))
        if (auto* screen = QGuiApplication::primaryScreen()) area = screen->availableGeometry();
    // Still null for default placement without a modal frame, or when there is no screen: the
    // model's own position is then used.
    if (area.isNull()) {
        top_->move(window_.Left(), window_.Top());
        return;
    }
    const int x = area.x() + std::max(0, (area.width() - top_->width()) / 2);
    // A third of the spare height goes above the window, which puts it a little over the middle.
    // On a 1920 by 1080 area at the origin, a 400 by 300 window lands at x 760, y 260. A window
    // larger than the area starts at the area's corner.
    const int y = area.y() + std::max(0, (area.height() - top_->height()) / 3);
    top_->move(x, y);
    // The widget is already in place; while this is set, changed() ignores the reports from
    // setLeft() and setTop().
    syncing_ = true;
    window_.setLeft(x);
    window_.setTop(y);
    syncing_ = false;
}

void WindowPeer::changed(std::string_view p) {
    // syncing_ means the change started in the widget or in this peer, so pushing it back would be
    // an echo.
    if (!top_ || syncing_) return;
    if (p == "Title") top_->setWindowTitle(toQt(window_.Title()));
    else if (p == "Left" || p == "Top") {
        if (top_->pos() != QPoint(window_.Left(), window_.Top())) top_->move(window_.Left(), window_.Top());
    } else if (p == "Width" || p == "Height" || p == "MinWidth" || p == "MinHeight" || p == "MaxWidth" ||
               p == "MaxHeight" || p == "Resizable")
        applySize();
    else if (p == "Frame" || p == "CloseButton" || p == "MinimizeButton" || p == "MaximizeButton") {
        applyFlags();
        if (p == "Frame") repopulateMenus();
    } else if (p == "Visible") {
        if (window_.Visible()) {
            if (!placed_) place();
            if (!top_->isVisible()) {
                // Modality is taken as a window is mapped: a modal dialog is
                // mapped modal once, never shown plain and then again as modal.
                top_->setWindowModality(modality());
                // Hidden a moment ago, the window may still be withdrawing:
                // a map now could be dropped by the window manager.
                waitUntilWithdrawn(top_->internalWinId(), kWithdrawalLimitMs);
            }
            top_->show();
        } else {
            top_->hide();
        }
        // Told after the widget was shown or hidden, so the UI sees the new state.
        ui_.modalStateChanged(window_);
    } else if (p == "Front") {
        if (window_.Visible() && !top_->isActiveWindow()) {
            // Raising may activate the window at once; userActivated() returns early while this is
            // set, so the model is not told of its own request.
            syncing_ = true;
            raiseWindow(top_);
            syncing_ = false;
        }
    } else if (p == "Backdrop") content_->update();
    else if (p == "Focus") {
        if (auto f = window_.focus())
            if (auto* w = widgetOf(*f); w && !w->hasFocus()) w->setFocus(Qt::OtherFocusReason);
    }
}

void WindowPeer::userClose() {
    // A window without a close box is closed by its own buttons only, also
    // when the window manager offers to close it.
    if (!window_.CloseButton()) return;
    HoldWindow hold(window_.shared_from_this());
    window_.userClose();
}

void WindowPeer::userActivated() {
    if (syncing_ || !window_.Visible()) return;
    HoldWindow hold(window_.shared_from_this());
    // An application object made after Qt became active learns it here.
    if (auto* app = Application::current()) app->userSetActive(true);
    // Property changes the model reports during userActivate() are dropped by changed(), so the
    // activation is not requested from Qt a second time.
    syncing_ = true;
    window_.userActivate();
    syncing_ = false;
}

void WindowPeer::userResized() {
    if (syncing_ || !content_) return;
    const int mbh = menuBarHeight();
    const QSize now(top_->width(), top_->height() - mbh);
    // The bar and content are laid out by hand, since there is no layout object. This happens
    // before the size comparison, so it is done for resizes started by the model too.
    if (menuBar_) menuBar_->setGeometry(0, 0, now.width(), mbh);
    content_->setGeometry(0, mbh, now.width(), now.height());
    // Ends the round trip of applySize(): a top widget 324 high less a bar of 24 gives 300, the
    // model's own height, so nothing is reported.
    if (now == QSize(window_.Width(), window_.Height())) return;
    HoldWindow hold(window_.shared_from_this());
    window_.userResize(now.width(), now.height());
}

void WindowPeer::userMoved() {
    if (syncing_) return;
    syncing_ = true;
    window_.setLeft(top_->x());
    window_.setTop(top_->y());
    syncing_ = false;
}

bool WindowPeer::userKey(QKeyEvent* e) {
    HoldWindow hold(window_.shared_from_this());
    // Shortcuts go first, so a key that is one never reaches the model as typing.
    if (ui_.handleShortcut(e)) return true;
    const std::string key = frameworkKey(e);
    if (key.empty()) return false;
    window_.userKeyFromPeer(key);
    return true;
}

void WindowPeer::userPress(int x, int y) {
    HoldWindow hold(window_.shared_from_this());
    window_.userMouseDown(x, y);
}

void WindowPeer::paintBackdrop(QWidget* on) {
    // Drawn unscaled from the top left corner; without a backdrop nothing is painted.
    if (auto b = window_.Backdrop()) {
        QPainter p(on);
        p.drawPixmap(0, 0, pixmapOf(*b));
    }
}

// Controls.

RectPeer::RectPeer(RectControl& control, QWidget* widget)
    : control_(control), widget_(widget),
      filter_(new PeerFilter([this](QObject* o, QEvent* e) { return event(o, e); }, widget)) {
    widget->installEventFilter(filter_);
    // Without tracking, Qt sends move events only while a button is down.
    widget->setMouseTracking(true);
}

RectPeer::~RectPeer() {
    // The filter is a child of the widget, so both pointers are already null if Qt deleted the
    // widget first.
    if (filter_) {
        filter_->cut();
        delete filter_.data(); // and with it every signal connection to this peer
    }
    delete widget_.data();
}

// The other widget's events arrive in the same event(), with watched telling them apart.
void RectPeer::watch(QWidget* other) {
    other->installEventFilter(filter_);
    other->setMouseTracking(true);
}

void RectPeer::user(const std::function<void()>& fn) {
    // Locals go in reverse order: the control's reference is dropped first, then the window's, so
    // the window is held through the whole action.
    HoldWindow hold(control_.window());
    auto keep = control_.shared_from_this();
    fn();
}

void RectPeer::changed(std::string_view p) {
    if (!widget_) return;
    // The old value is put back rather than false, because changed() can be entered again from
    // within an update; the outer call must still count as updating.
    const bool was = updating_;
    updating_ = true;
    // The control kind gets the first say; common() handles only what update() turned down.
    if (!update(p)) common(p);
    updating_ = was;
}

const std::vector<std::string_view>& RectPeer::ownProperties() const {
    static const std::vector<std::string_view> none;
    return none;
}

void RectPeer::syncAll() {
    // One name stands for its group: "Left" sets the whole geometry and "TextFont" the whole font
    // with size and style. Call this only on a fully constructed peer, because update() and
    // ownProperties() are virtual.
    for (auto p : {"Left", "Enabled", "Visible", "HelpTag", "TextFont", "TextColor"}) changed(p);
    for (auto p : ownProperties()) changed(p);
}

void RectPeer::common(std::string_view p) {
    if (p == "Left" || p == "Top" || p == "Width" || p == "Height")
        widget_->setGeometry(control_.Left(), control_.Top(), control_.Width(), control_.Height());
    else if (p == "Enabled") widget_->setEnabled(control_.Enabled());
    else if (p == "Visible") widget_->setVisible(control_.Visible());
    else if (p == "HelpTag") widget_->setToolTip(toQt(control_.HelpTag()));
    else if (p == "TextFont" || p == "TextSize" || p == "Bold" || p == "Italic" || p == "Underline")
        widget_->setFont(qtFont(control_.font()));
    else if (p == "TextColor") {
        // Starts from the widget's current palette so the other roles stay. Three roles are set
        // because different kinds of widget draw their text with different ones.
        QPalette pal = widget_->palette();
        const QColor c(control_.TextColor().Red, control_.TextColor().Green, control_.TextColor().Blue);
        pal.setColor(QPalette::WindowText, c);
        pal.setColor(QPalette::Text, c);
        pal.setColor(QPalette::ButtonText, c);
        widget_->setPalette(pal);
    }
}

// Returning true keeps the event from the widget. Only a left press that the model took does so;
// the other events are reported and then handled by Qt as usual.
bool RectPeer::event(QObject* watched, QEvent* e) {
    if (!widget_) return false;
    auto local = [&](QPointF at) {
        // Positions are given relative to the control's main widget. A press at (10, 5) in a
        // viewport that sits at (2, 2) is reported as (12, 7).
        const QPoint p = watched == widget_.data() ? at.toPoint()
                                                   : static_cast<QWidget*>(watched)->mapTo(widget_, at.toPoint());
        return p;
    };
    switch (e->type()) {
    case QEvent::Enter:
        // Enter, leave and focus count for the main widget only; passing into a watched inner
        // widget is not reported as another entry.
        if (watched == widget_.data()) user([this] { control_.userMouseEnter(); });
        break;
    case QEvent::Leave:
        if (watched == widget_.data()) user([this] { control_.userMouseExit(); });
        break;
    case QEvent::MouseMove: {
        const QPoint at = local(static_cast<QMouseEvent*>(e)->position());
        user([this, at] { control_.userMouseMove(at.x(), at.y()); });
        break;
    }
    case QEvent::FocusIn:
        if (watched == widget_.data()) user([this] { control_.userFocus(); });
        break;
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() != Qt::LeftButton) break;
        const QPoint at = local(m->position());
        bool taken = false;
        user([&] { taken = press(at.x(), at.y()); });
        return taken;
    }
    default: break;
    }
    return false;
}

// Menus.

MenuItemPeer* peerFor(MenuItem& item, const std::weak_ptr<MenuBar>& bar) {
    // The peer is made once and kept by the item, so every later call gives the same action or
    // menu. Callers use the result unchecked, so an item passed here must not carry another kind
    // of peer.
    if (!item.peer()) item.setPeer(std::make_unique<MenuItemPeer>(item, bar));
    return dynamic_cast<MenuItemPeer*>(item.peer());
}

namespace {

bool inApplicationMenu(const MenuItem& item) {
    return item.kind() == MenuItem::QuitItem || item.kind() == MenuItem::PrefsItem ||
           item.kind() == MenuItem::AppleMenuItem;
}

// Does nothing once the bar is gone, which a menu still open may outlive.
void updateEnablingOf(const std::weak_ptr<MenuBar>& bar) {
    if (auto b = bar.lock()) EventLoop::dispatch("menu enabling", [&] { b->updateEnabling(); });
}

} // namespace

MenuItemPeer::MenuItemPeer(MenuItem& item, std::weak_ptr<MenuBar> bar)
    : item_(item), bar_(std::move(bar)), context_(new QObject) {}

MenuItemPeer::~MenuItemPeer() {
    // The context goes first: it is the receiver of the connections that capture this peer, so
    // none can fire while the menu and action are deleted. Those two have no parent and are owned
    // here.
    delete context_.data();
    delete menu_.data();
    delete action_.data();
}

QMenu* MenuItemPeer::menu() {
    if (!menu_) {
        // Set before showText() and rebuild(), since both skip the menu while the pointer is null.
        menu_ = new QMenu;
        QObject::connect(menu_, &QMenu::aboutToShow, context_, [this] { updateEnablingOf(bar_); });
        showText();
        rebuild();
    }
    return menu_;
}

QAction* MenuItemPeer::action() {
    // An item with children is shown as a submenu through that menu's own action; action_ is used
    // only for items without any.
    if (!item_.children().empty()) return menu()->menuAction();
    if (!action_) {
        action_ = new QAction(nullptr);
        action_->setSeparator(item_.isSeparator());
        QObject::connect(action_, &QAction::triggered, context_, [this] {
            auto bar = bar_.lock();
            // The bar is locked and the name copied before the choice is run. The choice may
            // rebuild the menus, and nothing of this peer is touched afterwards.
            const std::string name = item_.Name();
            if (bar) bar->userChoose(name);
        });
        showText();
        // changed() needs action_ to exist; earlier changes had no effect, so the current state is
        // fetched here.
        changed("Enabled");
        changed("Checked");
    }
    return action_;
}

void MenuItemPeer::showText() {
    QString text = toQt(item_.Text());
    const QString keys = shortcutToQt(item_.KeyboardShortcut());
    // The shortcut is shown, not registered: the window's key handling runs
    // it, after bringing the enabling up to date.
    if (!keys.isEmpty()) text += "\t" + QKeySequence(keys).toString(QKeySequence::NativeText);
    if (action_) action_->setText(text);
    if (menu_) menu_->setTitle(toQt(item_.Text()));
}

void MenuItemPeer::rebuild() {
    if (!menu_) return;
    // clear() deletes only actions the menu owns. The item actions have no parent and submenu
    // actions belong to their own menus, so they survive and are added again.
    menu_->clear();
    for (auto& child : item_.children()) {
        // These kinds are left out of ordinary menus; the application menu is filled separately in
        // rebuildAppMenu().
        if (inApplicationMenu(*child)) continue;
        menu_->addAction(peerFor(*child, bar_)->action());
    }
}

void MenuItemPeer::changed(std::string_view p) {
    if (p == "Text" || p == "KeyboardShortcut") showText();
    else if (p == "Enabled") {
        if (action_) action_->setEnabled(item_.Enabled());
    } else if (p == "Checked") {
        if (action_) {
            // Checkable only while checked, so an unchecked item shows no empty check box.
            action_->setCheckable(item_.Checked());
            action_->setChecked(item_.Checked());
        }
    } else if (p == "Items") rebuild();
}

MenuBarPeer::MenuBarPeer(QtUi& ui, MenuBar& bar) : ui_(ui), bar_(bar), appMenu_(new QMenu) {
    // Needs a bar already owned by a shared_ptr. The connection captures a weak pointer, so the
    // menu does not keep the bar alive.
    const std::weak_ptr<MenuBar> weak = std::static_pointer_cast<MenuBar>(bar_.shared_from_this());
    QObject::connect(appMenu_, &QMenu::aboutToShow, appMenu_, [weak] { updateEnablingOf(weak); });
    rebuildAppMenu();
}

MenuBarPeer::~MenuBarPeer() { delete appMenu_.data(); }

void MenuBarPeer::rebuildAppMenu() {
    appMenu_->clear();
    QString name = QCoreApplication::applicationName();
    appMenu_->setTitle(name.isEmpty() ? QStringLiteral("Application") : name);
    const std::weak_ptr<MenuBar> weak = std::static_pointer_cast<MenuBar>(bar_.shared_from_this());
    int lastKind = -1;
    for (auto& item : bar_.applicationMenuItems()) {
        // A separator goes in only where the kind changes: kinds 1, 1, 2 get one, before the third
        // item. The starting value of -1 prevents one ahead of the first.
        if (lastKind >= 0 && item->kind() != lastKind) appMenu_->addSeparator();
        lastKind = item->kind();
        appMenu_->addAction(peerFor(*item, weak)->action());
    }
}

void MenuBarPeer::populate(QMenuBar* qbar) {
    qbar->clear();
    // An empty application menu is left off the bar.
    if (!appMenu_->actions().isEmpty()) qbar->addMenu(appMenu_);
    const std::weak_ptr<MenuBar> weak = std::static_pointer_cast<MenuBar>(bar_.shared_from_this());
    // Asks for menu() rather than action(), so a top-level item without children still appears as
    // a menu. The same QMenu is added to each window's bar.
    for (auto& menu : bar_.children()) qbar->addMenu(peerFor(*menu, weak)->menu());
}

void MenuBarPeer::changed(std::string_view p) {
    if (p != "Items") return;
    // Rebuilt before attach(), because populate() decides by its contents whether to show the
    // application menu.
    rebuildAppMenu();
    ui_.attach(bar_); // every window shows the new set of menus
}

} // namespace fw::qt_backend
