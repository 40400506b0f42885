// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// The hashes that chain the records: an upload's row, each state appended to it, and the
// report file tied to it. A row keeps the version of the rule its hash was made by, so that
// rows written before a rule covered more of their columns are still checked by their own.
#include "records/recordsdb.h"

#include <QCryptographicHash>
#include <QFile>

namespace abgleich {

namespace {

// The hash input: each field as its UTF-8 length, ':' and its bytes.
class HashInput {
public:
    explicit HashInput(const char* tag) { add(QString::fromLatin1(tag)); }
    HashInput& add(const QString& text) {
        const QByteArray bytes = text.toUtf8();
        hash_.addData(QByteArray::number(bytes.size()));
        hash_.addData(QByteArrayView(":"));
        hash_.addData(bytes);
        return *this;
    }
    HashInput& add(qint64 value) { return add(QString::number(value)); }
    HashInput& add(const std::optional<qint64>& value) {
        return add(value ? QString::number(*value) : QString());
    }
    HashInput& add(const std::optional<double>& value) {
        return add(value ? QString::number(*value, 'g', 17) : QString());
    }
    QString hex() { return QString::fromLatin1(hash_.result().toHex()); }

private:
    QCryptographicHash hash_{QCryptographicHash::Sha256};
};

} // namespace

QString rowSourceText(RowSource source) {
    return source == RowSource::Program ? QStringLiteral("programm")
                                        : QStringLiteral("protokolldatei");
}

QString uploadHash(const UploadRow& row) {
    // Rule 1 left out the bench's name and the stored count of points; rule 2 covers every
    // column but the row's number in its file, its report (tied by a hash of its own) and
    // whether it was sent to the plant server; rule 3 adds what the verdicts rested on.
    const bool whole = row.hashVersion >= 2;
    const bool basis = row.hashVersion >= 3;
    HashInput in(basis ? "abgleich-upload-3" : whole ? "abgleich-upload-2" : "abgleich-upload-1");
    in.add(row.benchId);
    if (whole)
        in.add(row.benchName);
    in.add(row.localId)
        .add(row.deviceId)
        .add(row.deviceType)
        .add(row.controllerVersion)
        .add(row.benchHost)
        .add(row.when.toMSecsSinceEpoch())
        .add(row.comment)
        .add(row.record)
        .add(row.readBack)
        .add(rowSourceText(row.source))
        .add(row.largestBefore)
        .add(row.largestAfter)
        .add(whole ? row.pointCount : qint64(row.points.size()));
    if (basis)
        in.add(row.basis);
    for (const RecordedPoint& p : row.points) {
        in.add(p.name)
            .add(p.unit)
            .add(p.aFound1000)
            .add(p.bFound1000)
            .add(p.aSent1000)
            .add(p.bSent1000)
            .add(p.pairs)
            .add(p.largestBefore)
            .add(p.largestAfter);
        if (basis)
            in.add(p.basis);
    }
    return in.add(row.prevHash).hex();
}

QString stateHash(int position, qint64 ms, const QString& state, const QString& prevHash) {
    return HashInput("abgleich-state-1")
        .add(qint64(position))
        .add(ms)
        .add(state)
        .add(prevHash)
        .hex();
}

QString reportHash(const UploadRow& row) {
    return HashInput("abgleich-report-1")
        .add(row.hash)
        .add(row.reportFile)
        .add(row.reportSha256)
        .hex();
}

QString fileSha256(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace abgleich
