// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "core/regionalsettings.h"
#include "ui/plantview.h"
#include "workflow/operatordialogs.h"

#include <QDialog>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QComboBox;
class QCheckBox;
class QTableView;

namespace abgleich {

// "Zentrale Datenbank…": the plant server's host, port, database and user, and this
// bench's name. The password is never asked here.
class TServerDialog : public QDialog {
    Q_OBJECT

public:
    explicit TServerDialog(const PlantSettings& current, QWidget* parent = nullptr);
    PlantSettings settings() const;

    QLineEdit* Ed_Host;
    QSpinBox* Ed_Port;
    QLineEdit* Ed_Datenbank;
    QLineEdit* Ed_Benutzer;
    QLineEdit* Ed_Pruefstand;
    QLineEdit* Ed_Kuerzel;
    QSpinBox* Ed_Verbindungsaufbau;
    QComboBox* Cb_TLS;
    QLineEdit* Ed_Stammzertifikat;
    QCheckBox* Cb_NeueKennung;
    QPushButton* Btn_OK;
    QPushButton* Btn_Abbrechen;
};

} // namespace abgleich
