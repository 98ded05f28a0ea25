#pragma once

// A horizontal header whose first section carries a tick box (the track
// panel's tick-all box). Clicking the box reports the click; what the box
// then shows is up to the owner, who sets it after acting on the click.

#include <QHeaderView>

namespace movra {

class CheckBoxHeaderView : public QHeaderView {
    Q_OBJECT

public:
    explicit CheckBoxHeaderView(QWidget* parent = nullptr);

    void SetCheckBoxSection(int logicalIndex) { section_ = logicalIndex; }
    int checkBoxSection() const { return section_; }

    bool IsChecked() const { return checked_; }
    void SetChecked(bool checked);

    // Where the box is drawn, in header coordinates; empty when the section is hidden.
    QRect CheckBoxRect() const;

signals:
    void checkBoxClicked();

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QRect CheckBoxRectIn(const QRect& sectionRect) const;

    int section_ = 0;
    bool checked_ = false;
};

}  // namespace movra
