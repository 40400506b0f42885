// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "core/regionalsettings.h"
#include "records/exporttable.h"
#include "records/recordsdb.h"

#include <QDate>

#include <optional>
#include <vector>

namespace abgleich {

// What the quality desk reads of a device from its newest upload: its verdict as found, when
// its next calibration is due (the upload or a later check, plus its interval), the standard
// and whether it was past its date, and the interval its drift advises.
struct DeviceStatus {
    QString asFound; // the device's verdict as found; empty: the row does not say
    bool outOfTolerance = false;
    int intervalMonths = kDefaultIntervalMonths;
    bool ownInterval = false; // the device's own, not its type's
    QDate due;
    QString standard; // its ID; empty: none
    bool standardExpired = false;
    QString reason;         // why one past its date was used
    bool confirmed = false; // the controller confirmed the values sent
    std::optional<int> adviceMonths;
    QString advicePoint;
    QDate adviceReaches;
    QString adviceWhy;
    std::optional<double> relativeBefore; // largest deviation in % of its tolerance
    std::optional<double> relativeAfter;
};
DeviceStatus deviceStatus(const PlantDevice& device);
// The quality desk's figures of an upload's basis (JSON); empty fields where it has none.
DeskFields deskFields(const QString& basis);

// "unter 1 Monat", "1 Monat", "9 Monate".
QString monthsText(int months);
// "fällig in 12 Tagen", "heute fällig", "überfällig seit 03.02.2027"; "–" without a date.
QString dueText(const QDate& due, const QDate& today, const RegionalSettings& rs);
// "Empfohlenes Intervall: 9 Monate (Messstelle 4 erreicht die Toleranz voraussichtlich am …)",
// or why there is none and the interval kept.
QString adviceText(const DeviceStatus& status, const RegionalSettings& rs);

// The lists a quality manager asks for.
enum class PlantList { All, FoundOut, Due, ExpiredStandard, NotConfirmed, Amended };
struct PlantFilter {
    PlantList list = PlantList::All;
    QDate today;
    int days = 30;  // due within so many days (overdue included)
    QDate from, to; // the period of the last adjustment (FoundOut); invalid: open
};
bool shown(const PlantDevice& device, const DeviceStatus& status, const PlantFilter& filter);
// "12 Geräte, davon 3 überfällig"
QString countText(int shown, int overdue);
// The lists in the order they are offered, and their names.
inline constexpr PlantList kPlantLists[] = {PlantList::All,          PlantList::FoundOut,
                                            PlantList::Due,          PlantList::ExpiredStandard,
                                            PlantList::NotConfirmed, PlantList::Amended};
QString plantListName(PlantList list);
// What a saved or printed list says of itself: which list, with its days or period, and how
// many devices it holds.
QStringList plantNotes(const PlantFilter& filter, int shown, int overdue,
                       const RegionalSettings& rs);

// The plant's devices as the quality system takes them: every figure of the list, the
// advice's sentence last.
ExportTable plantTable(const std::vector<PlantDevice>& devices, const QDate& today,
                       const RegionalSettings& rs);
// A device's uploads, newest first, with the verdict, interval and advice each one recorded.
ExportTable historyTable(const DeviceHistory& history, const RegionalSettings& rs);

} // namespace abgleich
