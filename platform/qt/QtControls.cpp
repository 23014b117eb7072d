// The peers of the controls: one Qt widget each, placed at the model's
// geometry inside its window's content area.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>

#include "platform/BevelButton.h"
#include "platform/Canvas.h"
#include "platform/CheckBox.h"
#include "platform/DisclosureTriangle.h"
#include "platform/EventLoop.h"
#include "platform/Label.h"
#include "platform/Listbox.h"
#include "platform/PopupMenu.h"
#include "platform/PushButton.h"
#include "platform/Services.h"
#include "platform/TextArea.h"
#include "platform/Text.h"
#include "platform/TextField.h"
#include "platform/qt/QtControls.h"
#include "platform/qt/QtPeers.h"
#include "platform/qt/QtUi.h"

namespace fw::qt_backend {

namespace {

// Qt takes a single ampersand in a button or menu text as the mark of a shortcut letter and hides
// it; doubled, it is shown as one. "Cut & Paste" goes to the widget as "Cut && Paste" and reads as
// the model wrote it.
QString mnemonicSafe(const std::string& text) { return toQt(text).replace("&", "&&"); }

QColor qtColor(const Color& c) { return QColor(c.Red, c.Green, c.Blue); }

// 2 centres, 3 aligns right, and other values, 0 and 1 among them, align left. The result has no
// vertical part; callers add theirs.
Qt::Alignment horizontal(int align) {
    switch (align) {
    case 2: return Qt::AlignHCenter;
    case 3: return Qt::AlignRight;
    default: return Qt::AlignLeft;
    }
}

// A text control's key: the model's filter and button roles first; the
// editor enters what they leave over at its caret.
bool textKey(TextEdit& control, QKeyEvent* e, bool multiline, const std::function<void(const std::function<void()>&)>& user) {
    // The result is what an event filter expects: true ends the key press here, false lets the Qt
    // editor handle it. So false has to mean that the model left the key over.
    const std::string key = frameworkKey(e);
    if (key.empty()) return false; // commands (copy, paste, ...) are the editor's
    bool leftOver = false;
    user([&] {
        auto w = control.window();
        // Without a window leftOver stays false, so the key is swallowed and not typed into a
        // control the model no longer shows in a window.
        if (!w) return;
        control.userFocus();
        leftOver = w->userKeyFromPeer(key);
    });
    if (!leftOver) return true; // refused, or it pressed a button
    if (key == Key::Escape) return true;
    // A left-over Return ends here for a single-line field. With multiline set it falls through to
    // false, and the editor breaks the line itself.
    if ((key == Key::Return || key == Key::Enter) && !multiline) return true;
    return false;
}

// A standard editing command run by a Qt editor (a line or a plain-text
// edit); clear deletes its selection. False for any other command.
template <class Editor>
bool editorCommand(Editor* w, std::string_view command, const std::function<void()>& clear) {
    // A template because QLineEdit and QPlainTextEdit name these slots alike but share no base
    // class that has them. Clear comes in as a function: the editors' own clear() would empty the
    // whole text, and each deletes a selection in its own way.
    if (command == "Undo") w->undo();
    else if (command == "Cut") w->cut();
    else if (command == "Copy") w->copy();
    else if (command == "Paste") w->paste();
    else if (command == "Clear") clear();
    else if (command == "SelectAll") w->selectAll();
    else return false;
    return true;
}

// Clicks go to the model through user(); the model's properties come back through update(). The
// casts of widget_ rest on the constructor, which accepts nothing but a QPushButton; the other
// peers here follow the same pattern.
class PushButtonPeer : public RectPeer {
public:
    PushButtonPeer(PushButton& c, QPushButton* w) : RectPeer(c, w), button_(c) {
        // In a dialog Qt would otherwise let a focused button become the default one by itself.
        // The default is to follow the model's Default alone.
        w->setAutoDefault(false);
        QObject::connect(w, &QPushButton::clicked, context(), [this] { user([this] { button_.userClick(); }); });
    }

protected:
    // The result says whether the property is known here. Cancel is accepted without touching the
    // widget, which has nothing to show for it; an unknown name gives false.
    bool update(std::string_view p) override {
        auto* w = static_cast<QPushButton*>(widget_.data());
        if (p == "Caption") w->setText(mnemonicSafe(button_.Caption()));
        else if (p == "Default") w->setDefault(button_.Default());
        else return p == "Cancel";
        return true;
    }
    // Handed out by reference, so the list is static and outlives the call. The names must be ones
    // that update() acts on.
    const std::vector<std::string_view>& ownProperties() const override {
        static const std::vector<std::string_view> props{"Caption", "Default"};
        return props;
    }

private:
    PushButton& button_;
};

// One click has two meanings: with HasMenu it opens the menu, otherwise it is a plain click for
// the model. HasMenu is read at the click and the entries at opening, so update() accepts changes
// to them without any work on the widget.
class BevelButtonPeer : public RectPeer {
public:
    BevelButtonPeer(BevelButton& c, QToolButton* w) : RectPeer(c, w), bevel_(c) {
        w->setToolButtonStyle(Qt::ToolButtonTextOnly);
        QObject::connect(w, &QToolButton::clicked, context(), [this] {
            if (bevel_.HasMenu()) openMenu();
            else user([this] { bevel_.userClick(); });
        });
    }

protected:
    bool update(std::string_view p) override {
        if (p == "Caption") static_cast<QToolButton*>(widget_.data())->setText(mnemonicSafe(bevel_.Caption()));
        else return p == "HasMenu" || p == "Menu" || p == "MenuValue";
        return true;
    }
    const std::vector<std::string_view>& ownProperties() const override {
        static const std::vector<std::string_view> props{"Caption"};
        return props;
    }

private:
    // The menu is built from the entries as they are when it opens; the
    // choice carries the entry's text.
    void openMenu() {
        // Opening the menu does not pass through user(), so the model is asked here whether it
        // takes input at all.
        if (!bevel_.takesUserInput()) return;
        // Each opening builds a new menu as a child of the button; without this the old ones would
        // pile up until the button goes. If the old menu is already gone the QPointer is null, and
        // deleting null does nothing.
        delete menu_.data();
        menu_ = new QMenu(widget_);
        for (const auto& entry : bevel_.entries()) {
            QAction* a = menu_->addAction(mnemonicSafe(entry));
            // The entry is captured by value, in the inner function too: the action fires after
            // this loop has ended, when a reference into entries() could dangle. The model gets
            // the entry as it wrote it, without the doubled ampersands of the shown text.
            QObject::connect(a, &QAction::triggered, context(),
                             [this, entry] { user([this, entry] { bevel_.userChooseEntry(entry); }); });
        }
        // popup() returns at once while the menu stays open, so the menu has to outlive this call.
        // The point (0, height) is the button's lower left corner: under a button 24 pixels high
        // the menu starts 24 pixels below its top.
        menu_->popup(widget_->mapToGlobal(QPoint(0, widget_->height())));
    }
    BevelButton& bevel_;
    // The menu is a child of the button's widget and is destroyed with it; the QPointer then turns
    // null instead of dangling.
    QPointer<QMenu> menu_;
};

class CheckBoxPeer : public RectPeer {
public:
    CheckBoxPeer(CheckBox& c, QCheckBox* w) : RectPeer(c, w), box_(c) {
        // clicked, not toggled: setChecked() in update() does not emit clicked, so a value set by
        // the model does not come back as a user's click. Qt has already flipped the box when this
        // runs, hence the changed() after the model's answer.
        QObject::connect(w, &QCheckBox::clicked, context(), [this] {
            user([this] { box_.userClick(); });
            changed("Value"); // the model decides, whatever the widget did
        });
    }

protected:
    bool update(std::string_view p) override {
        auto* w = static_cast<QCheckBox*>(widget_.data());
        if (p == "Caption") w->setText(mnemonicSafe(box_.Caption()));
        else if (p == "Value") w->setChecked(box_.Value());
        else return false;
        return true;
    }
    const std::vector<std::string_view>& ownProperties() const override {
        static const std::vector<std::string_view> props{"Caption", "Value"};
        return props;
    }

private:
    CheckBox& box_;
};

class TrianglePeer : public RectPeer {
public:
    TrianglePeer(DisclosureTriangle& c, QToolButton* w) : RectPeer(c, w), triangle_(c) {
        w->setAutoRaise(true);
        // Unlike the check box, nothing has to be put right after the click: the tool button is
        // not checkable, so its arrow stays as it was until update() sets it.
        QObject::connect(w, &QToolButton::clicked, context(), [this] { user([this] { triangle_.userClick(); }); });
    }

protected:
    bool update(std::string_view p) override {
        // Both properties lead to the same arrow, worked out afresh from both, so their order of
        // arrival does not matter and Value alone is enough in ownProperties().
        if (p != "Value" && p != "Facing") return false;
        // Facing matters only while the triangle is closed. FacingLeft with Value false gives a
        // left arrow; with Value true it gives a down arrow, as any facing does.
        const Qt::ArrowType closed = triangle_.Facing() == DisclosureTriangle::FacingLeft ? Qt::LeftArrow : Qt::RightArrow;
        static_cast<QToolButton*>(widget_.data())->setArrowType(triangle_.Value() ? Qt::DownArrow : closed);
        return true;
    }
    const std::vector<std::string_view>& ownProperties() const override {
        static const std::vector<std::string_view> props{"Value"};
        return props;
    }

private:
    DisclosureTriangle& triangle_;
};

class LabelPeer : public RectPeer {
public:
    // By default a QLabel guesses the format, and text that looks like HTML would be rendered as
    // markup. Plain text shows the characters as they are.
    LabelPeer(Label& c, QLabel* w) : RectPeer(c, w), label_(c) { w->setTextFormat(Qt::PlainText); }

protected:
    bool update(std::string_view p) override {
        auto* w = static_cast<QLabel*>(widget_.data());
        if (p == "Text") w->setText(toQt(label_.Text()));
        else if (p == "Multiline") w->setWordWrap(label_.Multiline());
        else if (p == "TextAlign") w->setAlignment(horizontal(label_.TextAlign()) | Qt::AlignTop);
        else if (p == "Selectable")
            w->setTextInteractionFlags(label_.Selectable() ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
        else return false;
        return true;
    }
    const std::vector<std::string_view>& ownProperties() const override {
        static const std::vector<std::string_view> props{"Text", "Multiline", "TextAlign", "Selectable"};
        return props;
    }

private:
    Label& label_;
};

// Callers pass the same control twice, once for its BackColor and once for its TextColor. Both
// colours are set on each call, which is why the text peers list BackColor alone among their own
// properties. Starting from the widget's palette keeps its other colour roles.
void applyTextColors(QWidget* w, const TextEdit& t, const RectControl& c) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, qtColor(t.BackColor()));
    pal.setColor(QPalette::Text, qtColor(c.TextColor()));
    w->setPalette(pal);
}

class TextFieldPeer : public RectPeer {
public:
    TextFieldPeer(TextField& c, QLineEdit* w) : RectPeer(c, w), field_(c) {
        // textEdited, not textChanged: setText() in update() does not emit it, so text coming from
        // the model is not reported back as an edit. This peer therefore needs no updating()
        // check, unlike the text area.
        QObject::connect(w, &QLineEdit::textEdited, context(), [this](const QString& text) {
            user([this, text] { field_.userEdit(fromQt(text)); });
            changed("Text"); // the model's text stands
        });
    }

protected:
    bool update(std::string_view p) override {
        auto* w = static_cast<QLineEdit*>(widget_.data());
        if (p == "Text") {
            // Only a real difference: rewriting the same text would move the caret.
            if (fromQt(w->text()) != field_.Text()) w->setText(toQt(field_.Text()));
        } else if (p == "Password") w->setEchoMode(field_.Password() ? QLineEdit::Password : QLineEdit::Normal);
        else if (p == "ReadOnly") w->setReadOnly(field_.ReadOnly());
        else if (p == "Border") w->setFrame(field_.Border());
        else if (p == "Alignment") w->setAlignment(horizontal(field_.Alignment()) | Qt::AlignVCenter);
        else if (p == "BackColor" || p == "TextColor") applyTextColors(w, field_, field_);
        else return false;
        return true;
    }
    const std::vector<std::string_view>& ownProperties() const override {
        static const std::vector<std::string_view> props{"Text", "Password", "ReadOnly", "Border", "Alignment", "BackColor"};
        return props;
    }
    // Key presses on the line edit itself go to the model first, through textKey() as a
    // single-line control; other events take the base class's way.
    bool event(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::KeyPress && watched == widget_.data())
            return textKey(field_, static_cast<QKeyEvent*>(e), false, [this](const std::function<void()>& fn) { user(fn); });
        return RectPeer::event(watched, e);
    }
    // The editing commands run in the widget, which keeps the caret,
    // selection, undo and the desktop's clipboard; its text is reported after.
    bool perform(std::string_view command) override {
        auto* w = static_cast<QLineEdit*>(widget_.data());
        // Without a selection del() would remove the character after the caret, so Clear then does
        // nothing. It still counts as performed; a missing widget or an unknown command gives
        // false.
        if (!w || !editorCommand(w, command, [w] {
                if (w->hasSelectedText()) w->del();
            }))
            return false;
        // The comparison keeps commands that leave the text alone, such as Copy and SelectAll,
        // from reaching the model as edits, and also a change it has already taken over.
        if (const std::string now = fromQt(w->text()); now != field_.Text()) user([this, now] { field_.userEdit(now); });
        return true;
    }

private:
    TextField& field_;
};

class TextAreaPeer : public RectPeer {
public:
    TextAreaPeer(TextArea& c, QPlainTextEdit* w) : RectPeer(c, w), area_(c) {
        // In a scroll area the mouse events arrive at the viewport, not at the editor widget, so
        // the viewport is watched too.
        watch(w->viewport());
        QObject::connect(w, &QPlainTextEdit::textChanged, context(), [this] {
            // textChanged is also emitted for the setPlainText() in update(). The updating() check
            // keeps that from going back to the model as if the user had typed it.
            if (updating() || !widget_) return;
            const std::string text = fromQt(static_cast<QPlainTextEdit*>(widget_.data())->toPlainText());
            user([this, text] { area_.userEdit(text); });
            changed("Text");
        });
    }

protected:
    bool update(std::string_view p) override {
        auto* w = static_cast<QPlainTextEdit*>(widget_.data());
        if (p == "Text") {
            // setPlainText() moves the caret to the start and drops the undo history. When the
            // model accepts what was typed, the texts are equal and both survive; only a text the
            // model changed or refused is written back.
            if (fromQt(w->toPlainText()) != area_.Text()) w->setPlainText(toQt(area_.Text()));
        } else if (p == "ReadOnly") w->setReadOnly(area_.ReadOnly());
        else if (p == "Border") w->setFrameShape(area_.Border() ? QFrame::StyledPanel : QFrame::NoFrame);
        else if (p == "ScrollbarVertical")
            w->setVerticalScrollBarPolicy(area_.ScrollbarVertical() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        else if (p == "ScrollbarHorizontal") {
            // With a horizontal scroll bar, long lines run on instead of wrapping.
            w->setHorizontalScrollBarPolicy(area_.ScrollbarHorizontal() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
            w->setLineWrapMode(area_.ScrollbarHorizontal() ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
        } else if (p == "ScrollPosition") w->verticalScrollBar()->setValue(area_.ScrollPosition());
        else if (p == "BackColor" || p == "TextColor") applyTextColors(w, area_, area_);
        else return p == "Multiline" || p == "Styled" || p == "Alignment";
        return true;
    }
    const std::vector<std::string_view>& ownProperties() const override {
        static const std::vector<std::string_view> props{"Text", "ReadOnly", "Border", "ScrollbarVertical", "ScrollbarHorizontal", "BackColor"};
        return props;
    }
    bool event(QObject* watched, QEvent* e) override {
        // Here Return depends on the model: with multiline() it reaches the editor when left over,
        // without it textKey() swallows it.
        if (e->type() == QEvent::KeyPress && watched == widget_.data())
            return textKey(area_, static_cast<QKeyEvent*>(e), area_.multiline(), [this](const std::function<void()>& fn) { user(fn); });
        return RectPeer::event(watched, e);
    }
    // As for the field: the widget runs the command, its textChanged reports the text.
    bool perform(std::string_view command) override {
        auto* w = static_cast<QPlainTextEdit*>(widget_.data());
        // removeSelectedText() does nothing when there is no selection, so no check is needed as
        // in the field. No text is reported here because the textChanged connection does it.
        return w && editorCommand(w, command, [w] { w->textCursor().removeSelectedText(); });
    }

private:
    TextArea& area_;
};

// "25%,75%", "40,*", "" (equal shares): widths in pixels for the available width.
std::vector<int> columnWidths(const std::string& widthsText, int columns, int available) {
    // Works in two passes: fixed and percentage widths first, while -1 marks the columns that
    // share what is left. For 200 pixels "25%,75%" gives 50 and 150, and "40,*" gives 40 and 160.
    // Three columns with an empty text get 66 each; the 2 pixels lost in the division stay unused.
    const std::vector<std::string> parts = Split(widthsText, ",");
    std::vector<int> widths(size_t(columns), -1);
    int used = 0;
    for (int i = 0; i < columns; ++i) {
        // A column beyond the end of the list counts as "*"; parts beyond the last column are
        // ignored.
        std::string p = size_t(i) < parts.size() ? parts[size_t(i)] : std::string("*");
        // For a part made of blanks the search finds nothing, and erase() then removes the whole
        // part; it counts as a share like an empty one.
        p.erase(0, p.find_first_not_of(' '));
        if (p.empty() || p == "*") continue;
        // atof stops at the first character that is no part of a number, so "25%" reads as 25. A
        // part that does not begin with a number gives 0, a column of no width.
        const double v = std::atof(p.c_str());
        widths[size_t(i)] = p.back() == '%' ? int(v * available / 100.0) : int(v);
        used += widths[size_t(i)];
    }
    // Counted before the loop below starts to replace the marks, so that the shares are all
    // divided by the same number. When the set widths exceed the room, as "300,*" does in 200
    // pixels, the share is 0, not negative.
    const int rest = int(std::count(widths.begin(), widths.end(), -1));
    for (auto& w : widths)
        if (w < 0) w = std::max(0, (available - used) / std::max(rest, 1));
    return widths;
}

// The tree serves as a flat table: each row is a top-level item without children, and its index
// there is the model's row number. Selections are passed on as that number, -1 for none.
class ListboxPeer : public RectPeer {
public:
    ListboxPeer(Listbox& c, QTreeWidget* w) : RectPeer(c, w), list_(c) {
        w->setRootIsDecorated(false);
        w->setItemsExpandable(false);
        w->setUniformRowHeights(true);
        w->setAllColumnsShowFocus(true);
        w->setSelectionMode(QAbstractItemView::SingleSelection);
        // The model orders the rows. If the tree sorted them itself, an item's index would no
        // longer be the model's row.
        w->setSortingEnabled(false);
        // Column widths are to be those of fitColumns(): the last column must not stretch, and
        // Fixed below keeps the user from dragging the borders while resizeSection() still works.
        w->header()->setStretchLastSection(false);
        w->header()->setSectionsClickable(false);
        w->header()->setSectionsMovable(false);
        w->header()->setSectionResizeMode(QHeaderView::Fixed);
        watch(w->viewport());
        QObject::connect(w, &QTreeWidget::itemSelectionChanged, context(), [this] {
            // clear(), clearSelection() and setSelected() in update() can emit this signal as
            // well; without the check a refill would report its passing states to the model as the
            // user's choices.
            if (updating() || !widget_) return;
            auto* tree = static_cast<QTreeWidget*>(widget_.data());
            const auto items = tree->selectedItems();
            const int row = items.isEmpty() ? -1 : tree->indexOfTopLevelItem(items.first());
            user([this, row] { list_.userSelectRow(row); });
            changed("Selection"); // the model's selection stands
        });
    }

protected:
    bool update(std::string_view p) override {
        auto* w = static_cast<QTreeWidget*>(widget_.data());
        // A single changed cell rebuilds the whole table too. The clearing takes the selection
        // with it, so the selection is shown again once the new items are in place. As this branch
        // also sets headings and widths, Rows covers them in ownProperties().
        if (p == "Rows" || p == "Cell" || p == "ColumnCount") {
            w->setColumnCount(list_.ColumnCount());
            w->clear();
            QList<QTreeWidgetItem*> items;
            for (int r = 0; r < list_.ListCount(); ++r) {
                auto* item = new QTreeWidgetItem;
                for (int c = 0; c < list_.ColumnCount(); ++c) item->setText(c, toQt(list_.Cell(r, c)));
                items.append(item);
            }
            // The items are made without a parent and handed over in one go. From here the tree
            // owns them, and its next clear() deletes them.
            w->addTopLevelItems(items);
            showHeadings(w);
            showSelection(w);
            fitColumns(w);
        } else if (p == "Heading") showHeadings(w);
        else if (p == "HasHeading") w->setHeaderHidden(!list_.HasHeading());
        else if (p == "Selection") showSelection(w);
        else if (p == "ColumnWidths") fitColumns(w); // a new width refits on the resize event
        else if (p == "ScrollbarVertical")
            w->setVerticalScrollBarPolicy(list_.ScrollbarVertical() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        else if (p == "ScrollbarHorizontal")
            w->setHorizontalScrollBarPolicy(list_.ScrollbarHorizontal() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        else return p == "SelectionType" || p == "ColumnSortDirection";
        return true;
    }
    const std::vector<std::string_view>& ownProperties() const override {
        static const std::vector<std::string_view> props{"Rows", "HasHeading", "ScrollbarVertical", "ScrollbarHorizontal"};
        return props;
    }
    bool event(QObject* watched, QEvent* e) override {
        auto* tree = static_cast<QTreeWidget*>(widget_.data());
        // No return here: the base class still has to see the resize.
        if (watched == tree && e->type() == QEvent::Resize) fitColumns(tree);
        if (watched == tree->viewport() && e->type() == QEvent::MouseButtonPress) {
            auto* m = static_cast<QMouseEvent*>(e);
            // The base class sees the press first and may end it. This is also why the branch
            // finishes with a plain false: a second call to the base would handle the same press
            // twice.
            if (RectPeer::event(watched, e)) return true;
            // The empty space below the rows clears the selection.
            if (m->button() == Qt::LeftButton && !tree->itemAt(m->position().toPoint())) {
                user([this] { list_.userSelectRow(-1); });
                changed("Selection");
                return true;
            }
            return false;
        }
        return RectPeer::event(watched, e);
    }

private:
    void showHeadings(QTreeWidget* w) {
        QStringList headings;
        for (int c = 0; c < list_.ColumnCount(); ++c) headings << toQt(list_.Heading(c));
        w->setHeaderLabels(headings);
    }
    // The loop is bounded by both counts, since the tree can still hold the rows of an earlier
    // state of the model. Called from update() alone, where the signals it causes are ignored.
    void showSelection(QTreeWidget* w) {
        w->clearSelection();
        for (int r = 0; r < list_.ListCount() && r < w->topLevelItemCount(); ++r)
            if (list_.Selected(r)) {
                w->topLevelItem(r)->setSelected(true);
                // Moves the keyboard position to the selected row, so that the arrow keys go on
                // from there. NoUpdate keeps this step from changing the selection.
                w->setCurrentItem(w->topLevelItem(r), 0, QItemSelectionModel::NoUpdate);
            }
    }
    void fitColumns(QTreeWidget* w) {
        // The viewport's width leaves out the frame and a visible vertical scroll bar, so shares
        // and percentages divide the room the columns really have.
        const auto widths = columnWidths(list_.ColumnWidths(), list_.ColumnCount(), w->viewport()->width());
        for (int c = 0; c < int(widths.size()); ++c) w->header()->resizeSection(c, widths[size_t(c)]);
    }
    Listbox& list_;
};

class PopupMenuPeer : public RectPeer {
public:
    PopupMenuPeer(PopupMenu& c, QComboBox* w) : RectPeer(c, w), popup_(c) {
        // activated is emitted when the user picks a row, even the one already shown, but not for
        // setCurrentIndex() in update(). So filling the list causes no choice.
        QObject::connect(w, &QComboBox::activated, context(), [this](int index) {
            if (!widget_) return;
            const std::string text = fromQt(static_cast<QComboBox*>(widget_.data())->itemData(index).toString());
            user([this, text] { popup_.userChoose(text); });
            changed("ListIndex");
        });
    }

protected:
    bool update(std::string_view p) override {
        auto* w = static_cast<QComboBox*>(widget_.data());
        if (p == "Rows") {
            // The order matters: Qt makes the first row added to an empty box the current one, so
            // the model's index is set after the rows. An index of -1 leaves the box without a
            // choice. Rows covers ListIndex this way.
            w->clear();
            // Each row is stored a second time as the item's data, which is what the activated
            // handler reads to name the choice.
            for (const auto& row : popup_.rows()) w->addItem(toQt(row), toQt(row));
            w->setCurrentIndex(popup_.ListIndex());
        } else if (p == "ListIndex") w->setCurrentIndex(popup_.ListIndex());
        else return false;
        return true;
    }
    const std::vector<std::string_view>& ownProperties() const override {
        static const std::vector<std::string_view> props{"Rows"};
        return props;
    }

private:
    PopupMenu& popup_;
};

// Paints what the canvas's Paint draws, on its backdrop.
class CanvasWidget : public QWidget {
public:
    CanvasWidget(Canvas& canvas, QWidget* parent) : QWidget(parent), canvas_(canvas) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (auto b = canvas_.Backdrop()) p.drawPixmap(0, 0, pixmapOf(*b));
        // Declared outside the dispatched function so that the result outlives it. It is assigned
        // once render() has returned; a Paint that does not get that far leaves no half-recorded
        // drawing to replay.
        Graphics g;
        EventLoop::dispatch("Paint of " + canvas_.Name(), [&] { g = canvas_.render(); });
        replay(p, g.ops(), style());
    }

private:
    Canvas& canvas_;
};

class CanvasPeer : public RectPeer {
public:
    CanvasPeer(Canvas& c, CanvasWidget* w) : RectPeer(c, w) {}

protected:
    bool update(std::string_view p) override {
        if (p != "Paint" && p != "Backdrop") return false;
        // This only asks Qt for a repaint. Paint runs later, from paintEvent(), and several
        // requests before that are merged into one.
        widget_->update();
        return true;
    }
};

} // namespace

QPixmap pixmapOf(const Picture& picture) {
    // The image is read from its path on each call and not kept, so a canvas loads its backdrop
    // again at each repaint.
    QImage image(QString::fromStdString(picture.sourcePath()));
    if (image.isNull()) {
        // A picture that cannot be loaded still gives a usable pixmap of its stated size, at least
        // 1 by 1, since a pixmap without area is null: 0 by 16 becomes 1 by 16. A new pixmap's
        // content is undefined, hence the fill.
        QPixmap blank(std::max(picture.Width(), 1), std::max(picture.Height(), 1));
        blank.fill(Qt::transparent);
        return blank;
    }
    if (picture.Transparent()) {
        // White areas let what lies beneath show through.
        image = image.convertToFormat(QImage::Format_ARGB32);
        // The loop needs the 32-bit format set above, one QRgb per pixel with its alpha in the top
        // byte. The mask ignores alpha and matches pure white alone: 0xffffffff becomes 0, while
        // 0xfffffffe, a shade off, stays opaque.
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if ((line[x] & 0xffffff) == 0xffffff) line[x] = 0;
        }
    }
    return QPixmap::fromImage(image);
}

// The operations are drawn in the order recorded, so later ones cover earlier ones.
void replay(QPainter& p, const std::vector<DrawOp>& ops, QStyle* style) {
    for (const auto& op : ops) {
        switch (op.kind) {
        case DrawOp::DrawPicture:
            // The picture is scaled to the recorded width and height; an operation without a
            // picture draws nothing.
            if (op.picture) p.drawPixmap(QRect(op.x, op.y, op.width, op.height), pixmapOf(*op.picture));
            break;
        case DrawOp::DrawText: {
            const QFont font = qtFont(op.font);
            p.setFont(font);
            p.setPen(qtColor(op.color));
            // op.y is the baseline of the first line, not its top, and each further line goes down
            // by the font's line spacing. With y 20 and a spacing of 16, three lines stand at 20,
            // 36 and 52.
            const int step = QFontMetrics(font).lineSpacing();
            int y = op.y;
            for (const auto& line : op.lines) {
                p.drawText(op.x, y, toQt(line));
                y += step;
            }
            break;
        }
        case DrawOp::NoteIcon:
        case DrawOp::StopIcon:
        case DrawOp::CautionIcon: {
            const auto which = op.kind == DrawOp::NoteIcon   ? QStyle::SP_MessageBoxInformation
                               : op.kind == DrawOp::StopIcon ? QStyle::SP_MessageBoxCritical
                                                             : QStyle::SP_MessageBoxWarning;
            // A QIcon may return a pixmap smaller than asked for. It is then drawn at its own size
            // from the top left corner, not stretched as a picture would be.
            p.drawPixmap(op.x, op.y, style->standardIcon(which).pixmap(op.width, op.height));
            break;
        }
        }
    }
}

// The first cast that succeeds decides, so a class derived from another one tested here has to
// come before it. A control of no listed type gets a bare widget and the base peer. The widget
// belongs to parent; the peer is handed to the caller and not kept here.
RectPeer* makeControlPeer(RectControl& c, QWidget* parent) {
    RectPeer* peer = nullptr;
    if (auto* b = dynamic_cast<PushButton*>(&c)) peer = new PushButtonPeer(*b, new QPushButton(parent));
    else if (auto* v = dynamic_cast<BevelButton*>(&c)) peer = new BevelButtonPeer(*v, new QToolButton(parent));
    else if (auto* x = dynamic_cast<CheckBox*>(&c)) peer = new CheckBoxPeer(*x, new QCheckBox(parent));
    else if (auto* t = dynamic_cast<DisclosureTriangle*>(&c)) peer = new TrianglePeer(*t, new QToolButton(parent));
    else if (auto* l = dynamic_cast<Label*>(&c)) peer = new LabelPeer(*l, new QLabel(parent));
    else if (auto* a = dynamic_cast<TextArea*>(&c)) peer = new TextAreaPeer(*a, new QPlainTextEdit(parent));
    else if (auto* f = dynamic_cast<TextField*>(&c)) peer = new TextFieldPeer(*f, new QLineEdit(parent));
    else if (auto* lb = dynamic_cast<Listbox*>(&c)) peer = new ListboxPeer(*lb, new QTreeWidget(parent));
    else if (auto* pm = dynamic_cast<PopupMenu*>(&c)) peer = new PopupMenuPeer(*pm, new QComboBox(parent));
    else if (auto* cv = dynamic_cast<Canvas*>(&c)) peer = new CanvasPeer(*cv, new CanvasWidget(*cv, parent));
    else peer = new RectPeer(c, new QWidget(parent));
    return peer;
}

} // namespace fw::qt_backend
