// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "records/devicestatus.h"

#include "records/adjustmentreport.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace abgleich {

namespace {

std::optional<double> numberIn(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    return v.isDouble() ? std::optional(v.toDouble()) : std::nullopt;
}

// A number with a decimal comma, as German spreadsheets read it.
QString decimal(const std::optional<double>& value, int decimals) {
    return value ? QString::number(*value, 'f', decimals).replace(u'.', u',') : QString();
}

QString csvField(const QString& text) {
    if (!text.contains(u';') && !text.contains(u'"') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    return u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

} // namespace

DeviceStatus deviceStatus(const PlantDevice& device) {
    DeviceStatus status;
    const QJsonObject o = QJsonDocument::fromJson(device.basis.toUtf8()).object();
    status.asFound = o.value(QStringLiteral("vorgefunden")).toString();
    status.outOfTolerance = status.asFound == verdictText(Verdict::Fail) ||
                            status.asFound == verdictText(Verdict::ConditionalFail);
    status.intervalMonths = o.value(QStringLiteral("intervall")).toInt(kDefaultIntervalMonths);
    status.ownInterval = o.value(QStringLiteral("intervall_geraet")).toBool();
    status.confirmed = isConfirmedState(device.lastState);
    // Due from the last moment the device was known right: the upload the controller took,
    // or a check after it.
    qint64 since = mayHaveAdjusted(device.lastState) ? device.lastMs : 0;
    since = std::max(since, device.checkedMs);
    status.due = (since > 0 ? QDateTime::fromMSecsSinceEpoch(since) : device.last())
                     .date()
                     .addMonths(since > 0 ? status.intervalMonths : 0);
    const QJsonObject standard = o.value(QStringLiteral("pruefmittel")).toObject();
    status.standard = standard.value(QStringLiteral("id")).toString();
    const QDate until =
        QDate::fromString(standard.value(QStringLiteral("bis")).toString(), Qt::ISODate);
    status.standardExpired = until.isValid() && until < device.last().date();
    status.reason = o.value(QStringLiteral("begruendung")).toString();
    status.relativeBefore = numberIn(o, QStringLiteral("abw_rel_vorher"));
    status.relativeAfter = numberIn(o, QStringLiteral("abw_rel_nachher"));
    const QJsonObject advice = o.value(QStringLiteral("empfehlung")).toObject();
    if (const QJsonValue months = advice.value(QStringLiteral("monate")); months.isDouble()) {
        status.adviceMonths = months.toInt();
        status.advicePoint = advice.value(QStringLiteral("messstelle")).toString();
        status.adviceReaches =
            QDate::fromString(advice.value(QStringLiteral("am")).toString(), Qt::ISODate);
    } else {
        status.adviceWhy = advice.value(QStringLiteral("hinweis")).toString();
    }
    return status;
}

QString monthsText(int months) {
    return months < 1    ? QStringLiteral("unter 1 Monat")
           : months == 1 ? QStringLiteral("1 Monat")
                         : QStringLiteral("%1 Monate").arg(months);
}

QString dueText(const QDate& due, const QDate& today, const RegionalSettings& rs) {
    if (!due.isValid())
        return QStringLiteral("–");
    const qint64 days = today.daysTo(due);
    if (days > 0)
        return days == 1 ? QStringLiteral("fällig morgen")
                         : QStringLiteral("fällig in %1 Tagen").arg(days);
    if (days == 0)
        return QStringLiteral("heute fällig");
    return QStringLiteral("überfällig seit ") + rs.formatDate(due.startOfDay());
}

QString adviceText(const DeviceStatus& status, const RegionalSettings& rs) {
    if (status.adviceMonths)
        return QStringLiteral("Empfohlenes Intervall: %1 (Messstelle %2 erreicht die Toleranz "
                              "voraussichtlich am %3)")
            .arg(monthsText(*status.adviceMonths), status.advicePoint,
                 rs.formatDate(status.adviceReaches.startOfDay()));
    if (status.adviceWhy.isEmpty())
        return QStringLiteral("Keine Empfehlung aufgezeichnet; Intervall %1 Monate")
            .arg(status.intervalMonths);
    return QStringLiteral("Keine Empfehlung (%1); Intervall %2 Monate")
        .arg(status.adviceWhy)
        .arg(status.intervalMonths);
}

bool shown(const PlantDevice& device, const DeviceStatus& status, const PlantFilter& filter) {
    switch (filter.list) {
    case PlantList::All:
        return true;
    case PlantList::FoundOut: {
        const QDate last = device.last().date();
        return status.outOfTolerance && (!filter.from.isValid() || last >= filter.from) &&
               (!filter.to.isValid() || last <= filter.to);
    }
    case PlantList::Due:
        return status.due.isValid() && filter.today.daysTo(status.due) <= filter.days;
    case PlantList::ExpiredStandard:
        return status.standardExpired || !status.reason.isEmpty();
    case PlantList::NotConfirmed:
        return !status.confirmed;
    case PlantList::Amended:
        return device.amended;
    }
    return true;
}

QString countText(int shown, int overdue) {
    return QStringLiteral("%1 %2, davon %3 überfällig")
        .arg(shown)
        .arg(shown == 1 ? QStringLiteral("Gerät") : QStringLiteral("Geräte"))
        .arg(overdue);
}

QByteArray plantCsv(const std::vector<PlantDevice>& devices, const QDate& today,
                    const RegionalSettings& rs) {
    QStringList lines{QStringLiteral(
        "Gerät;Geräteart;Prüfstand;Letzter Abgleich;Übertragungen;Vorgefunden;Fällig am;Status;"
        "Intervall (Monate);Eigenes Intervall;Prüfmittel;Prüfmittel abgelaufen;Begründung;"
        "Von der SPS bestätigt;Berichtigt;Größte Abw. vorher (% der Toleranz);Größte Abw. "
        "nachher (% der Toleranz);Empfohlenes Intervall (Monate);Empfehlung")};
    const auto yes = [](bool b) { return b ? QStringLiteral("ja") : QStringLiteral("nein"); };
    for (const PlantDevice& d : devices) {
        const DeviceStatus s = deviceStatus(d);
        const QStringList fields{d.deviceId,
                                 d.deviceType,
                                 d.benchName,
                                 rs.formatDateTime(d.last()),
                                 QString::number(d.uploads),
                                 s.asFound,
                                 s.due.isValid() ? rs.formatDate(s.due.startOfDay()) : QString(),
                                 dueText(s.due, today, rs),
                                 QString::number(s.intervalMonths),
                                 yes(s.ownInterval),
                                 s.standard.isEmpty() ? QStringLiteral("keines") : s.standard,
                                 yes(s.standardExpired),
                                 s.reason,
                                 yes(s.confirmed),
                                 yes(d.amended),
                                 decimal(s.relativeBefore, 1),
                                 decimal(s.relativeAfter, 1),
                                 s.adviceMonths ? QString::number(*s.adviceMonths) : QString(),
                                 adviceText(s, rs)};
        QStringList quoted;
        for (const QString& f : fields)
            quoted << csvField(f);
        lines << quoted.join(u';');
    }
    return QByteArray("\xEF\xBB\xBF") + lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

} // namespace abgleich
