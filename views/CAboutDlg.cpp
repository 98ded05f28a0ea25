/*
 * Builds the about dialog in its constructor: a 32-pixel program icon beside the version label, an
 * empty stretching row, and a button box whose one default button accepts the dialog.
 */
#include "views/CAboutDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "views/DialogSupport.h"
#include "views/ProgramImages.h"
#include "views/Version.h"

namespace movra {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("MovraViewer 정보"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* icon = new QLabel(this);
    icon->setPixmap(ApplicationIcon().pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    // The template's "MovraViewer v1.0" is replaced by the program's version.
    productLine_ = new QLabel(QStringLiteral("MovraViewer v1.0"), this);
    productLine_->setObjectName(QStringLiteral("productLine"));
    // The label's text becomes kVersionText alone, read as Latin-1.
    productLine_->setText(QStringLiteral("%1").arg(QString::fromLatin1(kVersionText)));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("확인"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    layout->addWidget(icon, 0, 0, Qt::AlignTop);
    layout->addWidget(productLine_, 0, 1, Qt::AlignLeft | Qt::AlignVCenter);
    layout->setColumnStretch(1, 1);
    // The empty row 1 takes all spare height, keeping icon and label at the top and the button at
    // the bottom.
    layout->setRowStretch(1, 1);
    layout->addWidget(buttons, 2, 0, 1, 2);
    resize(DialogUnitsToPixels(this, 170, 110));
}

}  // namespace movra
