// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "records/recordsdb.h"

namespace abgleich {

// The records database's schema: made whole in a new file (local or on the plant server),
// and brought up step by step from an older one.
class RecordsSchema {
public:
    explicit RecordsSchema(RecordsDb& db) : db_(db) {}
    // Creates or brings up the schema; a new local file continues the report numbers of the
    // reports in reportFolder. Raises when the file is of a newer program.
    void create(const QString& reportFolder);
    // That the plant server holds the ledger this program appends to: raises, naming the
    // schema found and the one needed, when it does not.
    void requireServer();

private:
    // The file's schema version; 0 for a new file. Raises when it is of a newer program.
    int version();
    // Adds what a file of the given version lacks, inside the caller's transaction.
    void upgrade(int version, const QString& reportFolder);
    // Rows written from now on follow hash rule 2: the first such row's number is kept, so
    // that a later row set back to rule 1 is found.
    void markRule2Rows();

    RecordsDb& db_;
};

} // namespace abgleich
