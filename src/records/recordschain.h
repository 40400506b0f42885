// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "records/recordsdb.h"

#include <set>

namespace abgleich {

// The chain of a device's rows in a records database, as "Verlauf prüfen" checks it.
class RecordsChain {
public:
    explicit RecordsChain(RecordsDb& db) : db_(db) {}

    // Checks the chain of a device's rows on a bench, oldest first: each row's hash over
    // its content, its link to the row before, and the report file's hash (reports in
    // reportDir; empty: not checked).
    ChainCheck verify(const QString& benchId, const QString& deviceId, const QString& reportDir);
    // The hashes of a device's rows on a bench by local number.
    std::vector<std::pair<qint64, QString>> hashes(const QString& benchId, const QString& deviceId);

private:
    // What a local file says of all its rows: from which row on hash rule 2 holds (0: none
    // kept), and the rows whose report was never written.
    struct FileRules {
        qint64 rule2From = 0;
        std::set<qint64> neverWritten;
    };
    // Why a row does not match its hash, its rule, its states or its report (reports in
    // reportDir; empty: the files are not looked at); empty when it does.
    QString checkRow(const UploadRow& row, int previousVersion, const QString& reportDir,
                     const FileRules& rules);
    // Why the states of a row do not match their hashes, or a report they name its file (in
    // reportDir; empty: not looked at); empty when they do.
    QString checkStates(const UploadRow& row, const QString& reportDir);
    // Why a device's rows (their count, the newest hash) and states (their count) do not
    // match what is kept beside them; empty when they do (or nothing is kept, on a server).
    QString checkHead(const QString& benchId, const QString& deviceId, qint64 rows,
                      const QString& newestHash);

    RecordsDb& db_;
};

} // namespace abgleich
