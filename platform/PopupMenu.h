#pragma once
#include <vector>

#include "platform/Control.h"

namespace fw {

// A pop-up menu: a list of texts, one of them chosen. Change runs whenever the
// choice changes.
class PopupMenu : public RectControl {
public:
    void AddRow(const std::string& text);
    void InsertRow(int index, const std::string& text);
    void RemoveRow(int index);
    void DeleteAllRows();
    int ListCount() const { return int(rows_.size()); }
    std::string List(int index) const;
    const std::vector<std::string>& rows() const { return rows_; }

    // The chosen row, -1 for none.
    int ListIndex() const { return listIndex_; }
    void setListIndex(int index);
    // The chosen row's text; empty for none.
    std::string Text() const { return listIndex_ < 0 ? std::string() : rows_[listIndex_]; }

    virtual void Change() {
        if (onChange) onChange();
    }
    std::function<void()> onChange;

    // The user chose the row showing text (found by its text: the menu was
    // built when it opened).
    void userChoose(const std::string& text);

private:
    std::vector<std::string> rows_;
    int listIndex_ = -1;
};

} // namespace fw
