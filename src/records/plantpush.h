// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "records/recordsdb.h"

namespace abgleich {

// The push of a bench's records to the plant server: rows (and reports that came after
// them), each in one server transaction, marked sent only once the server has them.
class PlantPush {
public:
    explicit PlantPush(RecordsDb& local) : db_(local) {}

    // Uploads not yet on the plant server: rows never pushed, and pushed rows whose report
    // came after them.
    int pendingCount();
    // Sends pending rows to the server, oldest first, each in one server transaction; a row
    // the server already holds (same bench and local number) is not written twice. Returns
    // how many were sent; raises when the server fails (what was sent stays sent).
    int pushTo(RecordsDb& server, int atMost = 100);

private:
    RecordsDb& db_;
};

} // namespace abgleich
