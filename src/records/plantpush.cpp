// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// The plant push: rows (and reports that came after them) sent to the plant server, each in
// one server transaction, marked sent only once the server has them.
#include "records/plantpush.h"

#include "records/recordssql.h"

namespace abgleich {

using namespace sql;

int PlantPush::pendingCount() {
    QSqlQuery q = db_.prepare(QStringLiteral("SELECT COUNT(*) FROM uploads WHERE push_state = 0 OR "
                                             "(push_state = 1 AND report_hash IS NOT NULL)"));
    db_.exec(q);
    return q.next() ? q.value(0).toInt() : 0;
}

int PlantPush::pushTo(RecordsDb& server, int atMost) {
    QSqlQuery q = db_.prepare(QStringLiteral(
        "SELECT id, push_state FROM uploads WHERE push_state = 0 OR (push_state = 1 AND "
        "report_hash IS NOT NULL) ORDER BY id LIMIT ?"));
    q.addBindValue(atMost);
    db_.exec(q);
    std::vector<std::pair<qint64, int>> pending;
    while (q.next())
        pending.emplace_back(q.value(0).toLongLong(), q.value(1).toInt());
    q.finish();
    int sent = 0;
    const QString what = QStringLiteral("kann nicht geschrieben werden");
    for (const auto& [id, state] : pending) {
        const UploadRow row = db_.upload(id);
        QSqlDatabase s = server.db();
        if (!s.transaction())
            server.fail(what, s.lastError().text());
        try {
            if (state == 0)
                server.insertRow(row);
            if (!row.reportHash.isEmpty()) {
                QSqlQuery r = server.prepare(
                    QStringLiteral("UPDATE uploads SET report_file = ?, report_sha256 = ?, "
                                   "report_hash = ? WHERE bench_id = ? AND local_id = ?"));
                for (const QVariant& v :
                     {QVariant(row.reportFile), QVariant(row.reportSha256),
                      QVariant(row.reportHash), text(row.benchId), QVariant(row.localId)})
                    r.addBindValue(v);
                server.exec(r);
            }
            if (!s.commit())
                server.fail(what, s.lastError().text());
        } catch (...) {
            s.rollback();
            throw;
        }
        // Sent twice at worst (the server keeps one): the row is marked after the server
        // has it.
        QSqlQuery done =
            db_.prepare(QStringLiteral("UPDATE uploads SET push_state = ? WHERE id = ?"));
        done.addBindValue(row.reportHash.isEmpty() ? 1 : 2);
        done.addBindValue(id);
        db_.exec(done);
        ++sent;
    }
    return sent;
}

} // namespace abgleich
