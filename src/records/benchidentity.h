// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "records/recordsdb.h"

namespace abgleich {

// The machine and folder a bench's records database belongs to. A file copied with its
// config folder to another machine or folder keeps the bench identity it was made with,
// under which a second bench would number its rows like the first.
struct BenchHome {
    QString host;      // the machine's name, for people
    QString machineId; // the operating system's ID of the machine
    QString folder;    // the config folder, absolute
    bool operator==(const BenchHome&) const = default;
    // The machine and folder a program runs in with this config folder.
    static BenchHome here(const QString& configDir);
};

// A bench's identity in its records database: where the file belongs, and a new identity
// when it turned out to be a second bench's copy.
class BenchIdentity {
public:
    explicit BenchIdentity(RecordsDb& db) : db_(db) {}

    // Where the file was made; nothing for a file made before it was kept (it is taken as
    // belonging where it is opened next).
    std::optional<BenchHome> home();
    // The file belongs here from now on, with the identity it has.
    void settle(const BenchHome& here);
    // The same within a transaction already begun (a new file's).
    void writeHome(const BenchHome& here);
    // Gives the bench a new identity, and the file belongs here: rows written from now on
    // carry it. With carryWaiting, the rows the plant server has not taken yet carry it as
    // well (their local numbers stay; their chain, states and report ties are worked out
    // again under the new identity); rows already on the server stay as they are. Returns
    // the new identity.
    QString renew(const BenchHome& here, bool carryWaiting);

private:
    // The rows not yet pushed to the plant server move to the new identity, oldest first.
    void carry(const QString& newId);

    RecordsDb& db_;
};

// The operator's question when the records database was made elsewhere.
QString movedRecordsQuestion(const QString& file, const BenchHome& home, const BenchHome& here);

} // namespace abgleich
