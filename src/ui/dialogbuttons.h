// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

namespace abgleich {

// OK and Abbrechen at a dialog's foot, right-aligned, OK the default ("Btn_OK",
// "Btn_Abbrechen"), wired to accept and reject.
inline QHBoxLayout* okCancel(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel) {
    ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("Btn_OK"));
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("Abbrechen"));
    cancel->setObjectName(QStringLiteral("Btn_Abbrechen"));
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    return buttons;
}

} // namespace abgleich
