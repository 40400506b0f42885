// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "core/errors.h"
#include "records/adjustmentreport.h"

#include <QFile>

#include <mutex>
#include <vector>

namespace abgleich::test {

// Writes each report as a small file named by its number, and keeps what it was given.
class NumberedReports : public ReportWriter {
public:
    QString write(const AdjustmentReport& report, const QString& configdir) override {
        const QString path = configdir + QStringLiteral("/Abgleichprotokoll_") + report.number +
                             QStringLiteral(".pdf");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(report.number.toUtf8()) <= 0)
            throw AppError(QStringLiteral("nicht schreibbar"));
        const std::lock_guard lock(mutex);
        reports.push_back(report);
        return path;
    }
    std::mutex mutex;
    std::vector<AdjustmentReport> reports;
};

} // namespace abgleich::test
