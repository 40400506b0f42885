// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "core/regionalsettings.h"
#include "records/devicestatus.h"

#include <QDialog>
#include <QFutureWatcher>

#include <functional>
#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QLayout;
class QPushButton;
class QSpinBox;
class QTableView;

namespace abgleich {

// "Anlagenübersicht": every device the records know, with its bench, its last adjustment, its
// verdict as found, when it is due, the standard used and the interval its drift advises;
// the lists a quality manager asks for as filters, sortable by any column, and exported as
// a spreadsheet file. The list is read off the window's thread; a device's history opens
// from its row.
class TPlantView : public QDialog {
    Q_OBJECT

public:
    using Load = std::function<std::vector<PlantDevice>()>;
    using Open = std::function<void(const PlantDevice&)>;

    TPlantView(const QString& where, Load load, Open open, const RegionalSettings& rs,
               QWidget* parent = nullptr, const QDate& today = QDate::currentDate());
    ~TPlantView() override;

    const std::vector<PlantDevice>& devices() const { return devices_; }
    bool loading() const { return loading_.isRunning(); }
    // The device in a row of the list as it is filtered and sorted; nothing: no such row.
    const PlantDevice* deviceInRow(int row) const;
    // Opens the history of the device in a row of the list.
    void openRow(int row);
    // The list as shown, for the spreadsheet file and the PDF list: which list, how many.
    ExportTable shownTable() const;

    QLabel* Where;
    QLabel* Notice;
    QComboBox* Cb_Liste;
    QSpinBox* Ed_Tage;
    QDateEdit* Ed_Von;
    QDateEdit* Ed_Bis;
    QTableView* Devices;
    QPushButton* Btn_Export;
    QPushButton* Btn_Verlauf;
    QPushButton* Btn_Schliessen;

private:
    struct Loaded {
        std::vector<PlantDevice> devices;
        std::vector<DeviceStatus> statuses;
        QString error;
    };
    // The row of lists with their days and period; the table of devices.
    QLayout* makeLists();
    void makeDeviceTable();
    void present(Loaded loaded);
    PlantFilter filter() const;
    void applyFilter();
    void exportList();

    Open open_;
    RegionalSettings rs_;
    QDate today_;
    class DeviceModel;
    DeviceModel* model_;
    std::vector<PlantDevice> devices_;
    std::vector<DeviceStatus> statuses_;
    int overdue_ = 0; // of those shown
    QString error_;
    QFutureWatcher<Loaded> loading_;
};

} // namespace abgleich
