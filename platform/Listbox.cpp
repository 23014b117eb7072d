/*
 * Keeps the rows, their cells and their selected flags, and reports what changes. The headings,
 * the sort directions and the cells of each row all have columns_ entries, so one column check
 * covers all three. Methods that set or clear selected flags take selectedRows() first, alter the
 * flags, and let selectionMayHaveChanged compare, so that Change runs at most once per call and
 * not at all when the selection ends up the same.
 */
#include "platform/Listbox.h"

#include <algorithm>

#include "platform/Exceptions.h"

namespace fw {

void Listbox::checkRow(int row) const {
    if (row < 0 || row >= ListCount()) throw OutOfBoundsException();
}

void Listbox::checkColumn(int column) const {
    if (column < 0 || column >= columns_) throw OutOfBoundsException();
}

std::vector<int> Listbox::selectedRows() const {
    std::vector<int> out;
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].selected) out.push_back(int(i));
    return out;
}

// Both lists are in ascending row order, so comparing them as vectors compares the sets.
void Listbox::selectionMayHaveChanged(const std::vector<int>& before) {
    if (selectedRows() == before) return;
    changed("Selection");
    Change();
}

void Listbox::setColumnCount(int count) {
    // At least one column always remains; InsertRow and List rely on column 0 being there.
    if (count < 1) count = 1;
    if (count == columns_) return;
    columns_ = count;
    // Headings, directions and cells must be resized together. Going from 3 columns to 2 discards
    // the third one's contents; going back to 3 brings an empty one, sorted ascending.
    headings_.resize(size_t(count));
    sort_.resize(size_t(count), SortAscending);
    for (auto& r : rows_) r.cells.resize(size_t(count));
    changed("ColumnCount");
}

std::string Listbox::Heading(int column) const {
    checkColumn(column);
    return headings_[size_t(column)];
}

void Listbox::setHeading(int column, const std::string& text) {
    checkColumn(column);
    headings_[size_t(column)] = text;
    changed("Heading");
}

int Listbox::ColumnSortDirection(int column) const {
    checkColumn(column);
    return sort_[size_t(column)];
}

void Listbox::setColumnSortDirection(int column, int direction) {
    checkColumn(column);
    sort_[size_t(column)] = direction;
    changed("ColumnSortDirection");
}

void Listbox::AddRow(const std::string& text) { AddRow(std::vector<std::string>{text}); }

void Listbox::AddRow(const std::vector<std::string>& cells) {
    Row r;
    r.cells.assign(size_t(columns_), "");
    // Surplus cells are dropped and missing ones stay empty: with two columns, {"a", "b", "c"}
    // stores "a" and "b", and {"a"} stores "a" and "".
    for (size_t i = 0; i < cells.size() && i < r.cells.size(); ++i) r.cells[i] = cells[i];
    rows_.push_back(std::move(r));
    lastIndex_ = ListCount() - 1;
    changed("Rows");
}

void Listbox::InsertRow(int row, const std::string& text) {
    if (row < 0) throw OutOfBoundsException();
    // A row beyond the end is appended: 5 in a list of three rows becomes 3, which is also what
    // LastIndex then gives.
    if (row > ListCount()) row = ListCount();
    Row r;
    r.cells.assign(size_t(columns_), "");
    r.cells[0] = text;
    // Selected flags move with their rows. Inserting at 0 above a selected row 2 makes ListIndex
    // 3, without running Change.
    rows_.insert(rows_.begin() + row, std::move(r));
    lastIndex_ = row;
    changed("Rows");
}

// Does not use selectionMayHaveChanged: removing row 0 while row 2 is selected turns {2} into {1},
// which would pass for a new selection.
void Listbox::RemoveRow(int row) {
    checkRow(row);
    // Rows below move up and stay selected: only losing a selected row
    // changes the selection.
    const bool lostSelected = rows_[size_t(row)].selected;
    rows_.erase(rows_.begin() + row);
    changed("Rows");
    if (lostSelected) {
        changed("Selection");
        Change();
    }
}

void Listbox::DeleteAllRows() {
    const auto before = selectedRows();
    rows_.clear();
    changed("Rows");
    selectionMayHaveChanged(before);
}

std::string Listbox::Cell(int row, int column) const {
    checkRow(row);
    checkColumn(column);
    return rows_[size_t(row)].cells[size_t(column)];
}

void Listbox::setCell(int row, int column, const std::string& text) {
    checkRow(row);
    checkColumn(column);
    rows_[size_t(row)].cells[size_t(column)] = text;
    changed("Cell");
}

int Listbox::ListIndex() const {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].selected) return int(i);
    return -1;
}

void Listbox::setListIndex(int row) {
    // -1 is let through: it equals no row number, so the loop below clears every flag.
    if (row < -1 || row >= ListCount()) throw OutOfBoundsException();
    const auto before = selectedRows();
    for (size_t i = 0; i < rows_.size(); ++i) rows_[i].selected = int(i) == row;
    selectionMayHaveChanged(before);
}

bool Listbox::Selected(int row) const {
    checkRow(row);
    return rows_[size_t(row)].selected;
}

void Listbox::setSelected(int row, bool selected) {
    checkRow(row);
    const auto before = selectedRows();
    // Single selection clears all rows before the chosen one is set. Deselecting touches only the
    // given row.
    if (selected && SelectionType() == SelectionSingle)
        for (auto& r : rows_) r.selected = false;
    rows_[size_t(row)].selected = selected;
    selectionMayHaveChanged(before);
}

int Listbox::SelCount() const { return int(selectedRows().size()); }

void Listbox::userSelectRow(int row) {
    if (!takesUserInput()) return;
    userEvent("Change", [this, row] {
        // A row outside the list clears the selection instead of raising an exception. A valid one
        // replaces the whole selection, in multiple mode too.
        if (row >= 0 && row < ListCount()) setListIndex(row);
        else setListIndex(-1);
    });
}

} // namespace fw
