#pragma once
#include <vector>

#include "platform/Control.h"

namespace fw {

// A list box: rows of cells in columns, an optional heading row, and a
// selection. Change runs at every change of the selection, whether the user or
// code (selecting, removing a selected row, deleting all rows) made it.
// Row and column numbers count from 0; one outside the list raises
// OutOfBoundsException.
class Listbox : public RectControl {
public:
    enum { SelectionSingle = 0, SelectionMultiple = 1 };
    enum { SortNone = -1, SortAscending = 1, SortDescending = 2 };

    int ColumnCount() const { return columns_; }
    void setColumnCount(int count);
    // Column widths as the framework writes them: "25%,75%", "40,*" ...
    FW_PROPERTY(std::string, ColumnWidths, "")
    FW_PROPERTY(bool, HasHeading, false)
    FW_PROPERTY(int, SelectionType, SelectionSingle)
    FW_PROPERTY(bool, ScrollbarVertical, true)
    FW_PROPERTY(bool, ScrollbarHorizontal, false)

    std::string Heading(int column) const;
    void setHeading(int column, const std::string& text);
    int ColumnSortDirection(int column) const;
    void setColumnSortDirection(int column, int direction);

    // Adds a row at the end with text in column 0 (or the given cells).
    void AddRow(const std::string& text);
    void AddRow(const std::vector<std::string>& cells);
    void InsertRow(int row, const std::string& text);
    void RemoveRow(int row);
    void DeleteAllRows();
    int ListCount() const { return int(rows_.size()); }
    // The row last added or inserted; -1 before any.
    int LastIndex() const { return lastIndex_; }

    std::string Cell(int row, int column) const;
    void setCell(int row, int column, const std::string& text);
    // The text of column 0.
    std::string List(int row) const { return Cell(row, 0); }

    // The first selected row, -1 for none. Setting it selects that row alone
    // (-1 selects none).
    int ListIndex() const;
    void setListIndex(int row);
    bool Selected(int row) const;
    void setSelected(int row, bool selected);
    int SelCount() const;

    virtual void Change() {
        if (onChange) onChange();
    }
    std::function<void()> onChange;

    // The user clicks a row (-1: the empty space below the rows, which clears
    // the selection).
    void userSelectRow(int row);

private:
    struct Row {
        std::vector<std::string> cells;
        bool selected = false;
    };
    void checkRow(int row) const;
    void checkColumn(int column) const;
    // Runs Change when the set of selected rows differs from before.
    void selectionMayHaveChanged(const std::vector<int>& before);
    std::vector<int> selectedRows() const;

    int columns_ = 1;
    std::vector<Row> rows_;
    std::vector<std::string> headings_ = {""};
    std::vector<int> sort_ = {SortAscending};
    int lastIndex_ = -1;
};

} // namespace fw
