#pragma once

// A report-style list whose cells can be edited in place: the columns in the
// combo set with a drop-down of choices, the others with a one-line text box,
// except the columns in the read-only set. The editor is placed exactly over
// the clicked cell (scrolled into view first); when it closes, the list writes
// the text into the cell and reports the edit to its owner (editDone), who
// decides what the edit means.
//
// Clicks follow the list's own rules: a click that hits no cell (below the last
// row, right of the last column) changes nothing at all; a click on a cell
// selects as usual and reports itemClicked; with Shift or Ctrl held that is
// all. The first column's tick boxes report only real changes (tickChanged).

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <vector>

#include "views/CInPlaceCombo.h"
#include "views/CInPlaceEdit.h"

namespace movra {

class CheckBoxHeaderView;

class CComboListCtrl : public QTableWidget {
    Q_OBJECT

public:
    explicit CComboListCtrl(QWidget* parent = nullptr);
    ~CComboListCtrl() override;

    // The column sets; adding a column twice changes nothing. A column in both
    // sets is edited with the drop-down.
    void AddReadOnlyColumn(int column);
    void AddComboColumn(int column);
    bool IsReadOnlyColumn(int column) const;
    bool IsComboColumn(int column) const;

    // Cells open editors only with in-place editing switched on.
    void SetEditLabels(bool on) { editLabels_ = on; }
    bool editLabels() const { return editLabels_; }

    // Characters the text editor accepts; empty accepts all.
    void SetEditFilter(const QString& filter) { editFilter_ = filter; }
    const QString& editFilter() const { return editFilter_; }

    // The number the list gives itself in editDone.
    void SetControlId(int id) { controlId_ = id; }
    int controlId() const { return controlId_; }

    // The cell under `point` (viewport coordinates); false when there is none.
    bool HitTestCell(const QPoint& point, int* row, int* column) const;

    // Opens the drop-down over the cell; nullptr when the row cannot be shown,
    // the column does not exist or is narrower than 10 pixels.
    CInPlaceCombo* ShowInPlaceCombo(int row, int column, const QStringList& choices,
                                    const QString& text, int selection);
    // Opens the text editor over the cell.
    CInPlaceEdit* ShowInPlaceEdit(int row, int column, const QString& text);

    // The rectangle an editor gets for the cell, after scrolling the cell's
    // columns into view (viewport coordinates).
    QRect PlaceEditorRect(int row, int column);

    // Ends a running edit now, as a loss of focus would.
    void EndEdit();
    bool IsEditing() const;
    CInPlaceCombo* inPlaceCombo() const { return combo_; }
    CInPlaceEdit* inPlaceEdit() const { return edit_; }

    // Removes every row; a running edit ends first, on the row it belongs to.
    void DeleteAllItems();

    // The first column's tick box.
    void SetCheck(int row, bool ticked);
    bool GetCheck(int row) const;

    // The header with the tick-all box over the first column.
    CheckBoxHeaderView* checkBoxHeader() const { return header_; }

    // Called by the editors when an edit ends: writes the text into the cell
    // and reports editDone.
    void OnInPlaceEditEnded(int row, int column, const QString& text);

signals:
    // A click on a cell, after the list's own handling (selection, focus).
    void itemClicked(int row, int column);
    // The choices for a combo column: the receiver fills `choices` (directly).
    void comboItemsRequested(int column, QStringList* choices);
    // An in-place edit ended; the cell already shows `text`.
    void editDone(int controlId, int row, int column, const QString& text);
    // The tick of a row changed (by the user, SetCheck or the tick-all box).
    void tickChanged(int row, bool ticked);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void OnItemChanged(QTableWidgetItem* item);
    // Whether `pos` (viewport coordinates) is on the tick box of `row`.
    bool OnTickBox(int row, const QPoint& pos) const;
    void OnScrolled();

    std::vector<int> comboColumns_;
    std::vector<int> readOnlyColumns_;
    QString editFilter_;
    bool editLabels_ = false;
    int controlId_ = 0;
    bool droppedPress_ = false;
    // A press on a row's tick box: the release there toggles the tick and
    // nothing else (no selection, no click report).
    int tickPress_ = -1;
    bool placing_ = false;
    bool updatingTick_ = false;
    CheckBoxHeaderView* header_ = nullptr;
    QPointer<CInPlaceCombo> combo_;
    QPointer<CInPlaceEdit> edit_;
};

}  // namespace movra
