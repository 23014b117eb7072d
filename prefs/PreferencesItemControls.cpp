// The state of user-interface objects kept under a name, as texts in the store,
// and the second way of opening a preferences file.
#include <algorithm>
#include <string>

#include "platform/Exceptions.h"
#include "platform/Listbox.h"
#include "platform/PopupMenu.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "prefs/PreferencesItem.h"

namespace {

template <class T>
T& need(T* object) {
    if (!object) throw fw::NilObjectException();
    return *object;
}

std::string num(int64_t n) { return fw::Str(n); }

// Field n (from 1) of a comma-separated text read as a number; 0 when missing.
int numberField(const std::string& text, int n) { return int(fw::Val(fw::NthField(text, ",", n))); }

// The stored forms: "red,green,blue" and "left,top,width,height".
std::string colorText(fw::Color c) { return num(c.Red) + "," + num(c.Green) + "," + num(c.Blue); }

std::string boundsText(const fw::Window& w) {
    return num(w.Left()) + "," + num(w.Top()) + "," + num(w.Width()) + "," + num(w.Height());
}

std::string cellKey(const std::string& name, int row, int column) {
    return name + " Cell(" + num(row) + "," + num(column) + ")";
}

} // namespace

// Colour, folder item and window.

void PreferencesItem::SetPrefColor(const std::string& name, fw::Color value) {
    SetPrefString(name, colorText(value));
}

fw::Color PreferencesItem::GetPrefColor(const std::string& name, fw::Color defaultValue) {
    const std::string text = GetPrefString(name, colorText(defaultValue));
    auto component = [&](int n) { return std::clamp(numberField(text, n), 0, 255); };
    return fw::RGB(component(1), component(2), component(3));
}

void PreferencesItem::SetPrefFolderItem(const std::string& name, const std::shared_ptr<fw::FolderItem>& item) {
    if (!item) {
        DeletePref(name);
        return;
    }
    SetPrefString(name, item->NativePath());
}

std::shared_ptr<fw::FolderItem> PreferencesItem::getPrefFolderItem(const std::string& name,
                                                                   const std::shared_ptr<fw::FolderItem>& defaultItem) {
    const std::string path = GetPrefString(name, defaultItem ? defaultItem->NativePath() : std::string());
    if (path.empty()) return nullptr;
    return std::make_shared<fw::FolderItem>(path);
}

void PreferencesItem::SetPrefWindow(const std::string& name, fw::Window* window) {
    if (!window) {
        DeletePref(name);
        return;
    }
    SetPrefString(name, boundsText(*window));
}

void PreferencesItem::GetPrefWindow(const std::string& name, fw::Window* window) {
    fw::Window& w = need(window);
    const std::string text = GetPrefString(name, boundsText(w));
    w.setLeft(numberField(text, 1));
    w.setTop(numberField(text, 2));
    w.setWidth(numberField(text, 3));
    w.setHeight(numberField(text, 4));
}

// Pop-up menu.

void PreferencesItem::SetPrefPopupMenu(const std::string& name, fw::PopupMenu* menu) {
    fw::PopupMenu& m = need(menu);
    const int oldCount = GetPrefNumber(name + " Items", 0);
    DeletePref(name + " Items");
    for (int i = 0; i < oldCount; ++i) DeletePref(name + " Item " + num(i));
    DeletePref(name + " Selection");
    SetPrefNumber(name + " Items", m.ListCount());
    for (int i = 0; i < m.ListCount(); ++i) SetPrefString(name + " Item " + num(i), m.List(i));
    SetPrefNumber(name + " Selection", m.ListIndex());
}

void PreferencesItem::GetPrefPopupmenu(const std::string& name, fw::PopupMenu* menu) {
    fw::PopupMenu& m = need(menu);
    const int count = GetPrefNumber(name + " Items", 0);
    for (int i = 0; i < count; ++i) m.AddRow(GetPrefString(name + " Item " + num(i), ""));
    m.setListIndex(GetPrefNumber(name + " Selection", m.ListIndex()));
}

// List box.

void PreferencesItem::SetPrefListbox(const std::string& name, fw::Listbox* list) {
    fw::Listbox& l = need(list);
    const int oldRows = GetPrefNumber(name + " NRows", 0);
    const int oldColumns = GetPrefNumber(name + " NCols", 0);
    DeletePref(name + " NRows");
    DeletePref(name + " NCols");
    DeletePref(name + " CWidths");
    for (int r = 0; r < oldRows; ++r)
        for (int c = 0; c < oldColumns; ++c) DeletePref(cellKey(name, r, c));
    for (int r = 0; r < oldRows; ++r) DeletePref(name + " Sel " + num(r));

    SetPrefNumber(name + " NRows", l.ListCount());
    SetPrefNumber(name + " NCols", l.ColumnCount());
    SetPrefString(name + " CWidths", l.ColumnWidths());
    for (int r = 0; r < l.ListCount(); ++r)
        for (int c = 0; c < l.ColumnCount(); ++c) SetPrefString(cellKey(name, r, c), l.Cell(r, c));
    for (int r = 0; r < l.ListCount(); ++r)
        if (l.Selected(r)) SetPrefBoolean(name + " Sel " + num(r), true);
}

void PreferencesItem::GetPrefListbox(const std::string& name, fw::Listbox* list) {
    fw::Listbox& l = need(list);
    const int rows = GetPrefNumber(name + " NRows", l.ListCount());
    const int columns = GetPrefNumber(name + " NCols", l.ColumnCount());
    l.setColumnCount(columns);
    l.setColumnWidths(GetPrefString(name + " CWidths", l.ColumnWidths()));
    // The stored rows come after the rows the list box already has, and their
    // cells and selection go to those new rows, not over the old ones.
    const int first = l.ListCount();
    for (int r = 0; r < rows; ++r) {
        l.AddRow("");
        for (int c = 0; c < columns; ++c) l.setCell(first + r, c, GetPrefString(cellKey(name, r, c), ""));
    }
    for (int r = 0; r < rows; ++r)
        if (GetPrefBoolean(name + " Sel " + num(r), false)) l.setSelected(first + r, true);
}

// A preferences file of the user's Preferences folder, opened under a lock
// file that is made and removed around the reading. Any failure ends it quietly
// where it happens (the lock file then stays).
void PreferencesItem::InitPrefFile(const std::string& fileName) {
    try {
        const fw::FolderItem folder = fw::SpecialFolder::Preferences();
        folder.CreateAsFolderWithParents();
        const fw::FolderItem lock = folder.Child(fileName + ".lock");
        lock.CreateEmptyFile();
        prefFile = std::make_shared<fw::FolderItem>(folder.Child(fileName));
        if (!prefFile->Exists()) {
            prefFile->CreateEmptyFile();
            prefFile->setMacType("pref");
        }
        // A file that could not be read keeps its lock file, as any failed step does.
        if (!readPrefFile()) return;
        lock.Delete();
    } catch (...) {
        // Reported nowhere: the store keeps what it has and answers defaults.
    }
}
