#pragma once

// Small helpers the program's dialogs share: sizes given in dialog units (the
// dialogs keep the proportions they have always had, whatever the font), and
// keeping a passive pop-up centred over the main window while that moves.

#include <QObject>
#include <QPointer>
#include <QSize>

class QWidget;

namespace movra {

// Dialog units to pixels for `widget`'s font: a horizontal unit is a quarter
// of the average character width, a vertical unit an eighth of the height.
QSize DialogUnitsToPixels(const QWidget* widget, int x, int y);

// Moves the top-level `dialog` so that its centre lies on the centre of
// `owner`'s window (the dialog's own parent window when `owner` is null).
void CenterOver(QWidget* dialog, const QWidget* owner = nullptr);

// Re-centres `dialog` over its parent's window whenever that window moves or
// changes size, as the progress and wait dialogs have always done.
class OwnerFollower : public QObject {
    Q_OBJECT

public:
    explicit OwnerFollower(QWidget* dialog);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> dialog_;
};

}  // namespace movra
