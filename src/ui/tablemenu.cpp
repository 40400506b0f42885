// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "ui/tablemenu.h"

#include "ui/pointgrid.h"

#include <QAction>
#include <QMenu>

namespace abgleich {

// The menu is a child of the grid, and this object is too, so both go with the grid. The ten
// actions are added in a fixed order, with one separator before the plant and server entries.
TableMenu::TableMenu(PointGrid* grid, Actions actions) : QObject(grid), menu_(new QMenu(grid)) {
    menu_->setObjectName(QStringLiteral("DGridMenu"));
    history_ = menu_->addAction(QStringLiteral("Verlauf…"));
    history_->setObjectName(QStringLiteral("Verlauf"));
    report_ = menu_->addAction(QStringLiteral("Protokoll erstellen…"));
    report_->setObjectName(QStringLiteral("ProtokollErstellen"));
    release_ = menu_->addAction(QStringLiteral("Protokoll freigeben…"));
    release_->setObjectName(QStringLiteral("Freigeben"));
    amend_ = menu_->addAction(QStringLiteral("Protokoll berichtigen…"));
    amend_->setObjectName(QStringLiteral("Berichtigen"));
    check_ = menu_->addAction(QStringLiteral("Nachmessung protokollieren…"));
    check_->setObjectName(QStringLiteral("Nachmessung"));
    tolerances_ = menu_->addAction(QStringLiteral("Toleranzen…"));
    tolerances_->setObjectName(QStringLiteral("Toleranzen"));
    standards_ = menu_->addAction(QStringLiteral("Prüfmittel…"));
    standards_->setObjectName(QStringLiteral("Pruefmittel"));
    deviceType_ = menu_->addAction(QStringLiteral("Kalibrierung der Geräteart…"));
    deviceType_->setObjectName(QStringLiteral("Geraeteart"));
    // The separator splits the entries about this device's records from the two about the plant
    // and the server.
    menu_->addSeparator();
    plant_ = menu_->addAction(QStringLiteral("Anlagenübersicht…"));
    plant_->setObjectName(QStringLiteral("Anlagenuebersicht"));
    server_ = menu_->addAction(QStringLiteral("Zentrale Datenbank…"));
    server_->setObjectName(QStringLiteral("ZentraleDatenbank"));
    // Each action runs once the menu is gone, so that no dialog opens inside the delivery of
    // the click that chose it.
    const auto later = [this, grid](std::function<void()> action) {
        return [this, grid, action] {
            grid->cellsView()->commitOpenEditor();
            // Queued on this object, the callback runs later from the event loop. Qt drops the
            // call if this object is destroyed before it is delivered.
            QMetaObject::invokeMethod(this, action, Qt::QueuedConnection);
        };
    };
    // Each member of `actions` is moved into its own wrapper, so the struct passed in is left with
    // none of its callbacks.
    connect(history_, &QAction::triggered, this, later(std::move(actions.history)));
    connect(report_, &QAction::triggered, this, later(std::move(actions.report)));
    connect(release_, &QAction::triggered, this, later(std::move(actions.release)));
    connect(amend_, &QAction::triggered, this, later(std::move(actions.amend)));
    connect(check_, &QAction::triggered, this, later(std::move(actions.check)));
    connect(tolerances_, &QAction::triggered, this, later(std::move(actions.tolerances)));
    connect(standards_, &QAction::triggered, this, later(std::move(actions.standards)));
    connect(deviceType_, &QAction::triggered, this, later(std::move(actions.deviceType)));
    connect(plant_, &QAction::triggered, this, later(std::move(actions.plant)));
    connect(server_, &QAction::triggered, this, later(std::move(actions.server)));
    // With this policy the grid emits customContextMenuRequested with a position in its own
    // coordinates. mapToGlobal turns that position into screen pixels for popup, which returns at
    // once without waiting for a choice.
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this, grid](const QPoint& at) { menu_->popup(grid->mapToGlobal(at)); });
}

} // namespace abgleich
