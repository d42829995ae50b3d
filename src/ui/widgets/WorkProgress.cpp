#include "ui/widgets/WorkProgress.h"

#include <QLabel>
#include <QPushButton>
#include <QStatusBar>

TWorkProgress::TWorkProgress(QStatusBar* Bar) : fLabel(new QLabel(Bar)), fCancel(new QPushButton(Bar)) {
    fCancel->setText(QStringLiteral("Cancel"));
    fCancel->setObjectName(QStringLiteral("CancelWorkBtn"));
    Bar->addWidget(fLabel);
    Bar->addPermanentWidget(fCancel);
    QObject::connect(fCancel, &QPushButton::clicked, fCancel, [this] {
        if (fCancelled)
            return;
        fCancelled = true;
        fCancel->setEnabled(false);
        if (OnCancel)
            OnCancel();
    });
}

TWorkProgress::~TWorkProgress() {
    delete fCancel;
    delete fLabel;
}

void TWorkProgress::Show(const QString& Text) {
    fLabel->setText(Text);
}
