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
    // The register of reference standards, by ID, each in its newest version; replaced as a
    // whole at `ms`: an entry that differs from the one held becomes its next version, and
    // every version stays.
    std::vector<ReferenceStandard> standards();
    void setStandards(const std::vector<ReferenceStandard>& standards, qint64 ms);
    // A standard as it stood in one of its versions.
    std::optional<ReferenceStandard> standardVersion(const QString& id, int version);

private:
    RecordsDb& db_;
};

} // namespace abgleich
