// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "records/recordsdb.h"

#include <vector>

namespace abgleich {

// The push of a bench's records to the plant ledger: rows, with their points and the reports
// that came after them, appended in batches of one statement each (one round trip on an
// open connection), and marked sent only once the server has them.
class PlantPush {
public:
    explicit PlantPush(RecordsDb& local) : db_(local) {}

    // Uploads not yet on the plant server: rows never pushed, and pushed rows whose report
    // came after them.
    int pendingCount();
    // Sends pending rows to the server, oldest first, at most atMost per statement; the
    // server knows a row by its hash and keeps each once. Returns how many were sent;
    // raises when the server fails (what was sent stays sent), and when it holds one of the
    // batch's row numbers of the same bench identity with another hash (nothing of the batch
    // is written: another bench uses this bench's identity).
    int pushTo(RecordsDb& server, int atMost = 100);

private:
    struct Batch;
    struct Mark;
    // The uploads waiting (at most atMost, oldest first), each with what of it goes into the
    // batch.
    std::vector<Mark> collect(int atMost, Batch& batch);
    // Appends the batch on the server in one statement; raises when the server holds one of
    // its rows, reports or states of the same bench identity and number with another hash.
    void send(RecordsDb& server, const Batch& batch);

    RecordsDb& db_;
};

} // namespace abgleich
