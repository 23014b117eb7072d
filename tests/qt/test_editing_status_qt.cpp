// The editing commands on real text widgets, and the status item's tray icon
// and menu, on Qt's offscreen platform (which has no tray).
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include "platform/MenuBar.h"
#include "platform/NSStatusItemMBS.h"
#include "platform/TextArea.h"
#include "platform/TextField.h"
#include "platform/qt/QtStatusItem.h"
#include "tests/qt/QtFixture.h"

using fw::qt_backend::widgetOf;

namespace {

// A window with one control of each kind the tests type into. The handles stay public so that a
// test can compare the model's Text() with what the Qt widget behind it holds.
class EditForm : public fw::Window {
public:
    std::shared_ptr<fw::TextField> field;
    std::shared_ptr<fw::TextField> password;
    std::shared_ptr<fw::TextArea> area;

protected:
    void Layout() override {
        setTitle("Edit");
        setWidth(300);
        setHeight(200);
    }
    void CreateControls() override {
        field = addControl<fw::TextField>("Field");
        field->setBounds(10, 10, 200, 22);
        password = addControl<fw::TextField>("Password");
        password->setBounds(10, 40, 200, 22);
        password->setPassword(true);
        area = addControl<fw::TextArea>("Area");
        area->setBounds(10, 70, 280, 100);
    }
};

// Gives each test a fresh Edit menu and a fresh EditForm. Commands go through choose(), which
// finds the menu inside the window, while typed keys go straight to the widget.
class EditingQt : public QtFixture {
protected:
    std::shared_ptr<fw::MenuBar> bar = std::make_shared<fw::MenuBar>();
    std::shared_ptr<EditForm> w;

    // The bar is filled and installed before the window is created, and choose() then expects a
    // QMenuBar inside that window.
    void SetUp() override {
        auto edit = std::make_shared<fw::MenuItem>("EditMenu", "&Edit");
        bar->Append(edit);
        // Name and shortcut of each item. The name also serves as the caption, which is why
        // choose("EditCopy") can find its action by text.
        const std::pair<const char*, const char*> items[] = {{"EditUndo", "Cmd+Z"}, {"EditCut", "Cmd+X"},
                                                             {"EditCopy", "Cmd+C"}, {"EditPaste", "Cmd+V"},
                                                             {"EditClear", ""},      {"EditSelectAll", "Cmd+A"}};
        for (auto [name, keys] : items) {
            auto item = std::make_shared<fw::MenuItem>(name, name);
            item->setKeyboardShortcut(keys);
            edit->Append(item);
        }
        fw::MenuBar::install(bar);
        w = fw::Window::create<EditForm>();
        settle();
    }
    // Chooses the item from the window's own menu bar, as the user does.
    void choose(const QString& name) {
        // Edit is taken as the last top-level menu, so a menu appended after it in SetUp() would
        // be searched instead.
        auto* qbar = widgetOf(*w)->findChild<QMenuBar*>();
        ASSERT_NE(qbar, nullptr);
        QMenu* menu = qbar->actions().back()->menu();
        // The menu is never popped up, so the signal is sent by hand to let its handlers run
        // before the actions and their enabled state are read.
        emit menu->aboutToShow();
        // The match is by prefix and the first hit wins, so no item's name may begin with the name
        // of a later one.
        for (QAction* a : menu->actions())
            if (a->text().startsWith(name)) {
                // A fatal assertion in this helper leaves only choose(). The calling test carries
                // on with its next line.
                ASSERT_TRUE(a->isEnabled()) << name.toStdString();
                a->trigger();
                settle();
                return;
            }
        FAIL() << "no item " << name.toStdString();
    }
    static QString clipboard() { return QGuiApplication::clipboard()->text(); }
};

} // namespace

TEST_F(EditingQt, MenuCommandsRunInTheFocusedWidgetAndItsTextReachesTheModel) {
    auto* edit = static_cast<QLineEdit*>(widgetOf(*w->field));
    QTest::keyClicks(edit, "hello world");
    ASSERT_EQ(w->field->Text(), "hello world");
    // Start 6, length 5: "hello " takes positions 0 to 5, so exactly "world" is selected.
    edit->setSelection(6, 5);
    choose("EditCopy");
    EXPECT_EQ(clipboard(), "world");
    choose("EditCut");
    EXPECT_EQ(edit->text(), "hello ");
    EXPECT_EQ(w->field->Text(), "hello ");
    // Undo must bring back the whole cut in one step, and the model has to hear of it just as it
    // hears of typing.
    choose("EditUndo");
    EXPECT_EQ(w->field->Text(), "hello world");
    choose("EditSelectAll");
    EXPECT_EQ(edit->selectedText(), "hello world");

    // Into the text area, at the widget's own caret.
    auto* area = static_cast<QPlainTextEdit*>(widgetOf(*w->area));
    // Moves the focus off the field, since the menu commands act on the focused widget.
    w->area->SetFocus();
    QTest::keyClicks(area, "say: !");
    // After six typed characters the caret is at 6. One step left puts it at 5, before the "!", so
    // the pasted "world" gives "say: world!".
    QTest::keyClick(area, Qt::Key_Left);
    choose("EditPaste");
    EXPECT_EQ(w->area->Text(), "say: world!");
    area->selectAll();
    // Clear removes the selection without putting it on the clipboard, which therefore still holds
    // the "world" that was cut from the field.
    choose("EditClear");
    EXPECT_EQ(w->area->Text(), "");
    EXPECT_EQ(clipboard(), "world");

    // The keys of the commands are the editor's own and end the same way.
    edit->setFocus();
    // The undo left "hello world" in the field, so the first five characters are "hello" and
    // cutting them leaves " world" with its leading space.
    edit->setSelection(0, 5);
    QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(w->field->Text(), " world");
    EXPECT_EQ(clipboard(), "hello");
}

TEST_F(EditingQt, APasswordIsNeverCopiedOut) {
    // A known text beforehand tells an untouched clipboard from one that was overwritten or
    // emptied.
    QGuiApplication::clipboard()->setText("before");
    auto* edit = static_cast<QLineEdit*>(widgetOf(*w->password));
    QTest::keyClicks(edit, "s3cret");
    // Without a selection Copy and Cut would have nothing to take, and the test would prove
    // nothing. choose() also asserts that both items are enabled, so it is the commands themselves
    // that must do nothing, and Cut must not delete the text either.
    edit->selectAll();
    choose("EditCopy");
    choose("EditCut");
    EXPECT_EQ(clipboard(), "before");
    EXPECT_EQ(w->password->Text(), "s3cret");
}

using StatusItemQt = QtFixture;

TEST_F(StatusItemQt, WithoutATrayNothingShowsAndThePeerStillBuildsItsMenuAndIcon) {
    {
        auto item = std::make_shared<fw::NSStatusItemMBS>();
        EXPECT_FALSE(fw::NSStatusItemMBS::Available()); // the offscreen platform has no tray
        // With no tray CreateMenu() reports false and no icon object exists. The rest of the test
        // gets its peer from the explicit attach() below.
        EXPECT_FALSE(item->CreateMenu());
        EXPECT_EQ(fw::qt_backend::trayIconOf(*item), nullptr);

        // The peer as a tray would show it.
        QTemporaryDir dir;
        QImage picture(16, 16, QImage::Format_RGB32), mask(16, 16, QImage::Format_RGB32);
        picture.fill(Qt::red);
        mask.fill(Qt::black);
        for (int y = 0; y < 16; ++y) mask.setPixel(0, y, qRgb(255, 255, 255)); // first column see-through
        picture.save(dir.filePath("icon.png"));
        mask.save(dir.filePath("mask.png"));
        item->setImage(std::make_shared<fw::NSImageMBS>(fw::Picture::Open(dir.filePath("icon.png").toStdString()),
                                                        fw::Picture::Open(dir.filePath("mask.png").toStdString())));
        const QImage shown = fw::qt_backend::statusIconPixmap(item->image().get()).toImage();
        // White in the mask means transparent and black means opaque. Pixel (0, 5) lies in the
        // white column and gets alpha 0, while (5, 5) keeps its red at full alpha. PNG is
        // lossless, so the colour can be compared exactly.
        EXPECT_EQ(qAlpha(shown.pixel(0, 5)), 0);
        EXPECT_EQ(shown.pixel(5, 5), qRgb(255, 0, 0));

        int chosen = 0;
        auto menu = std::make_shared<fw::NSMenuMBS>("");
        auto entry = std::make_shared<fw::NSMenuItemMBS>();
        entry->CreateMenuItem("Quit & Go");
        entry->setTag(6);
        entry->onAction = [&] { ++chosen; };
        auto separator = std::make_shared<fw::NSMenuItemMBS>();
        separator->CreateSeparator();
        menu->addItem(separator);
        menu->addItem(entry);
        item->setMenu(menu);
        ui->attach(*item);
        QSystemTrayIcon* tray = fw::qt_backend::trayIconOf(*item);
        ASSERT_NE(tray, nullptr);
        QMenu* qmenu = tray->contextMenu();
        emit qmenu->aboutToShow();
        ASSERT_EQ(qmenu->actions().size(), 2);
        EXPECT_TRUE(qmenu->actions()[0]->isSeparator());
        // A single "&" in a Qt action's text marks a mnemonic, so a literal one has to be doubled
        // to be shown.
        EXPECT_EQ(qmenu->actions()[1]->text(), "Quit && Go");
        qmenu->actions()[1]->trigger();
        EXPECT_EQ(chosen, 1);
        // An entry whose action takes the item away (the setting switched off).
        entry->onAction = [&] {
            ++chosen;
            item->Close();
        };
        emit qmenu->aboutToShow();
        qmenu->actions()[1]->trigger();
        EXPECT_EQ(chosen, 2);
        EXPECT_EQ(fw::qt_backend::trayIconOf(*item), nullptr);
        settle();
    }
}
