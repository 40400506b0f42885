// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "core/regionalsettings.h"
#include "records/adjustmentreport.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace abgleich {

// "Kalibrierung der Geräteart": whether a device type is calibrated accredited, the decision
// rule its verdicts follow, the resolution of its displayed values and the repeatability
// taken for a point with fewer than three pairs. OK checks that the resolution is a positive
// number and the repeatability one of at least 0.
class TDeviceTypeDialog : public QDialog {
    Q_OBJECT

public:
    TDeviceTypeDialog(const QString& deviceType, const DeviceTypeSettings& current,
                      const RegionalSettings& rs, QWidget* parent = nullptr);

    // The settings as edited; valid once accepted.
    const DeviceTypeSettings& settings() const { return settings_; }

    QCheckBox* Akkreditiert;
    QComboBox* Entscheidungsregel;
    QLineEdit* Aufloesung;
    QLineEdit* Wiederholbarkeit;
    QPushButton* Btn_OK;
    QPushButton* Btn_Abbrechen;

    void accept() override;

private:
    DeviceTypeSettings settings_;
    RegionalSettings rs_;
};

// "Umgebungsbedingungen": the laboratory's temperature and relative humidity while the pairs
// were taken, asked before an accredited type's upload or check. OK checks both are numbers
// in their range (-40 to 80 °C, 0 to 100 %).
class TEnvironmentDialog : public QDialog {
    Q_OBJECT

public:
    TEnvironmentDialog(const QString& text, const RegionalSettings& rs, QWidget* parent = nullptr);

    // The conditions as typed; valid once accepted.
    const Environment& environment() const { return environment_; }

    QLineEdit* Temperatur;
    QLineEdit* Luftfeuchte;
    QPushButton* Btn_OK;
    QPushButton* Btn_Abbrechen;

    void accept() override;

private:
    Environment environment_;
    RegionalSettings rs_;
};

} // namespace abgleich
