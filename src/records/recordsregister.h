// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "records/recordsdb.h"

namespace abgleich {

// The register beside the uploads in a records database: tolerances of each device type's
// points, and the reference standards.
class RecordsRegister {
public:
    explicit RecordsRegister(RecordsDb& db) : db_(db) {}

    // The tolerances of a device type's points by point name (absolute, in the point's unit).
    QHash<QString, double> tolerances(const QString& deviceType);
    // Sets or (nothing) removes tolerances of a device type's points, in one transaction.
    void setTolerances(const QString& deviceType,
                       const QHash<QString, std::optional<double>>& changes);
    // How a device type is calibrated; the defaults for a type never set.
    DeviceTypeSettings deviceType(const QString& deviceType);
    void setDeviceType(const QString& deviceType, const DeviceTypeSettings& settings);
    // The calibration interval of a device type, and a device's own (nothing: the type's).
    int typeInterval(const QString& deviceType);
    std::optional<int> deviceInterval(const QString& deviceId);
    // The interval a device's next calibration is due after: its own, else its type's.
    int interval(const QString& deviceType, const QString& deviceId);
    // Sets both in one transaction; a device's interval of nothing removes its own.
    void setIntervals(const QString& deviceType, int typeMonths, const QString& deviceId,
                      std::optional<int> deviceMonths);
    // The register of reference standards, by ID, each in its newest version; replaced as a
    // whole at `ms`: an entry that differs from the one held becomes its next version, and
    // every version stays.
    std::vector<ReferenceStandard> standards();
    void setStandards(const std::vector<ReferenceStandard>& standards, qint64 ms);
    // A standard as it stood in one of its versions.
    std::optional<ReferenceStandard> standardVersion(const QString& id, int version);

private:
    std::optional<int> intervalOf(const QString& scope, const QString& name);
    RecordsDb& db_;
};

} // namespace abgleich
