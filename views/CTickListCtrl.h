#pragma once

// The list of the selection dialogs: a report-style table with grid lines,
// full-row selection and a tick box in front of every row, whose header
// carries a tick-all box on the first column. Clicking that box sets every
// row to the opposite of the box's state, then ticks the box when no row is
// left unticked and unticks it otherwise.

#include <QHeaderView>
#include <QStringList>
#include <QTableWidget>
#include <vector>

namespace movra {

class CTickHeader : public QHeaderView {
    Q_OBJECT

public:
    explicit CTickHeader(QWidget* parent = nullptr);

    bool IsTicked() const { return ticked_; }
    void SetTicked(bool ticked);

    // Where the tick box of section 0 is drawn, in header coordinates.
    QRect TickBoxRect() const;

signals:
    void tickBoxClicked();

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool ticked_ = false;
};

class CTickListCtrl : public QTableWidget {
    Q_OBJECT

public:
    explicit CTickListCtrl(QWidget* parent = nullptr);

    void SetHeaders(const QStringList& headers);

    // The fill: redrawing off, every row removed, rows added, redrawing on and
    // the tick-all box ticked (also when some rows are unticked or none exist).
    void BeginFill();
    void AddRow(const QStringList& cells, bool ticked);
    void EndFill();

    bool IsRowTicked(int row) const;
    void SetRowTicked(int row, bool ticked);
    // The ticked rows from the top, in increasing order.
    std::vector<int> TickedRows() const;

    CTickHeader* tickHeader() const { return header_; }
    // What a click on the header's tick box does.
    void ToggleAll();

private:
    CTickHeader* header_ = nullptr;
};

}  // namespace movra
