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
    // The register of reference standards, by ID; replaced as a whole.
    std::vector<ReferenceStandard> standards();
    void setStandards(const std::vector<ReferenceStandard>& standards);

private:
    RecordsDb& db_;
};

} // namespace abgleich
