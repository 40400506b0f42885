// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "records/devicestatus.h"

#include "core/clock.h"
#include "records/adjustmentreport.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace abgleich {

namespace {

// Anything that is not a JSON number (missing, null, text) gives no value rather than 0, so a
// basis without deviation figures leaves those cells empty through decimalComma.
std::optional<double> numberIn(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    return v.isDouble() ? std::optional(v.toDouble()) : std::nullopt;
}

// The German "ja" and "nein" that fill the yes/no columns of the exported tables.
QString yesNo(bool b) {
    return b ? QStringLiteral("ja") : QStringLiteral("nein");
}

} // namespace

// A basis that is not valid JSON, or not an object, reads as an empty object, so every text stays
// empty, both intervals stay unset and ownInterval is false.
DeskFields deskFields(const QString& basis) {
    DeskFields f;
    const QJsonObject o = QJsonDocument::fromJson(basis.toUtf8()).object();
    f.asFound = o.value(QStringLiteral("vorgefunden")).toString();
    // Only a JSON number sets the interval; without one deviceStatus falls back to
    // kDefaultIntervalMonths.
    if (const QJsonValue months = o.value(QStringLiteral("intervall")); months.isDouble())
        f.intervalMonths = months.toInt();
    f.ownInterval = o.value(QStringLiteral("intervall_geraet")).toBool();
    const QJsonObject standard = o.value(QStringLiteral("pruefmittel")).toObject();
    f.standard = standard.value(QStringLiteral("id")).toString();
    f.standardUntil = standard.value(QStringLiteral("bis")).toString();
    f.reason = o.value(QStringLiteral("begruendung")).toString();
    f.relativeBefore = numberIn(o, QStringLiteral("abw_rel_vorher"));
    f.relativeAfter = numberIn(o, QStringLiteral("abw_rel_nachher"));
    const QJsonObject advice = o.value(QStringLiteral("empfehlung")).toObject();
    // A number of months marks a recorded advice with its point and date; otherwise only the
    // reason there is none is read, so adviceWhy is empty whenever adviceMonths is set.
    if (const QJsonValue months = advice.value(QStringLiteral("monate")); months.isDouble()) {
        f.adviceMonths = months.toInt();
        f.advicePoint = advice.value(QStringLiteral("messstelle")).toString();
        f.adviceDate = advice.value(QStringLiteral("am")).toString();
    } else {
        f.adviceWhy = advice.value(QStringLiteral("hinweis")).toString();
    }
    return f;
}

DeviceStatus deviceStatus(const PlantDevice& device) {
    DeviceStatus status;
    // Rows from the plant server already carry the desk fields read from their own columns; rows
    // from the bench's file and the history's uploads have none, so their basis JSON is parsed
    // here.
    const DeskFields f = device.desk ? *device.desk : deskFields(device.basis);
    status.asFound = f.asFound;
    // Only the fail and conditional-fail verdict texts count as out of tolerance; an empty verdict
    // never does.
    status.outOfTolerance = status.asFound == verdictText(Verdict::Fail) ||
                            status.asFound == verdictText(Verdict::ConditionalFail);
    status.intervalMonths = f.intervalMonths.value_or(kDefaultIntervalMonths);
    status.ownInterval = f.ownInterval;
    status.confirmed = isConfirmedState(device.lastState);
    // Due from the last moment the device was known right: the newest upload the controller
    // took, or a check after it. An upload it did not confirm moves nothing on.
    const qint64 since = std::max(device.confirmedMs, device.checkedMs);
    const QDate lastDay = localDay(device.lastMs);
    status.due = since > 0 ? localDay(since).addMonths(status.intervalMonths) : lastDay;
    status.standard = f.standard;
    // Compared with the day of the last upload, not with today; an empty or non-ISO date leaves
    // the standard counted as not expired.
    const QDate until = QDate::fromString(f.standardUntil, Qt::ISODate);
    status.standardExpired = until.isValid() && until < lastDay;
    status.reason = f.reason;
    status.relativeBefore = f.relativeBefore;
    status.relativeAfter = f.relativeAfter;
    status.adviceMonths = f.adviceMonths;
    status.advicePoint = f.advicePoint;
    // Stays an invalid date when the advice carries no date.
    status.adviceReaches = QDate::fromString(f.adviceDate, Qt::ISODate);
    status.adviceWhy = f.adviceWhy;
    return status;
}

// Zero or negative months read "unter 1 Monat", exactly 1 takes the singular, and 9 gives "9
// Monate".
QString monthsText(int months) {
    return months < 1    ? QStringLiteral("unter 1 Monat")
           : months == 1 ? QStringLiteral("1 Monat")
                         : QStringLiteral("%1 Monate").arg(months);
}

QString dueText(const QDate& due, const QDate& today, const RegionalSettings& rs) {
    if (!due.isValid())
        return QStringLiteral("–");
    // Days from today to the due day: tomorrow gives 1 and "fällig morgen", 12 days ahead gives
    // "fällig in 12 Tagen", and any day already past shows the due date itself.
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
    // No advice and no recorded reason is told apart from a reason that was recorded.
    if (status.adviceWhy.isEmpty())
        return QStringLiteral("Keine Empfehlung aufgezeichnet; Intervall %1 Monate")
            .arg(status.intervalMonths);
    return QStringLiteral("Keine Empfehlung (%1); Intervall %2 Monate")
        .arg(status.adviceWhy)
        .arg(status.intervalMonths);
}

bool shown(const PlantDevice& device, const DeviceStatus& status, const PlantFilter& filter) {
    // Each list tests one figure; the filter's days and period are only read by the lists that use
    // them.
    switch (filter.list) {
    case PlantList::All:
        return true;
    case PlantList::FoundOut: {
        // The period tests the local day of the last upload; an invalid from or to leaves that
        // side open.
        const QDate last = localDay(device.lastMs);
        return status.outOfTolerance && (!filter.from.isValid() || last >= filter.from) &&
               (!filter.to.isValid() || last <= filter.to);
    }
    case PlantList::Due:
        // Overdue devices count too, since their negative day count is below any limit: with 30
        // days, a device due 10 days ago gives -10 and is shown. A device without a valid due day
        // is never in this list.
        return status.due.isValid() && filter.today.daysTo(status.due) <= filter.days;
    case PlantList::ExpiredStandard:
        // A device whose upload recorded a reason is listed even when its standard's date was not
        // past.
        return status.standardExpired || !status.reason.isEmpty();
    case PlantList::NotConfirmed:
        return !status.confirmed;
    case PlantList::Amended:
        return device.amended;
    }
    // Reached only for a value outside the enumeration.
    return true;
}

QString countText(int shown, int overdue) {
    // The singular only for exactly 1; 0 devices takes the plural.
    return QStringLiteral("%1 %2, davon %3 überfällig")
        .arg(shown)
        .arg(shown == 1 ? QStringLiteral("Gerät") : QStringLiteral("Geräte"))
        .arg(overdue);
}

QString plantListName(PlantList list) {
    switch (list) {
    case PlantList::All:
        return QStringLiteral("Alle Geräte");
    case PlantList::FoundOut:
        return QStringLiteral("Vorgefunden n. i. O. (letzter Abgleich im Zeitraum)");
    case PlantList::Due:
        return QStringLiteral("Fällig in den nächsten Tagen oder überfällig");
    case PlantList::ExpiredStandard:
        return QStringLiteral("Mit abgelaufenem Prüfmittel oder Begründung");
    case PlantList::NotConfirmed:
        return QStringLiteral("Nicht von der SPS bestätigt");
    case PlantList::Amended:
        return QStringLiteral("Mit berichtigtem Protokoll");
    }
    return QString();
}

QStringList plantNotes(const PlantFilter& filter, int shown, int overdue,
                       const RegionalSettings& rs) {
    // The first note names the list, adds its days or period and the reference day; the second
    // counts the devices shown.
    QString list = QStringLiteral("Liste: ") + plantListName(filter.list);
    const auto date = [&rs](const QDate& d) {
        // An invalid date, such as an open end of the period, prints as "…".
        return d.isValid() ? rs.formatDate(d.startOfDay()) : QStringLiteral("…");
    };
    if (filter.list == PlantList::Due)
        list += QStringLiteral(", innerhalb von %1 Tagen").arg(filter.days);
    if (filter.list == PlantList::FoundOut)
        list +=
            QStringLiteral(", abgeglichen vom %1 bis %2").arg(date(filter.from), date(filter.to));
    return {list + QStringLiteral("; Stichtag ") + date(filter.today), countText(shown, overdue)};
}

ExportTable plantTable(const std::vector<PlantDevice>& devices, const QDate& today,
                       const RegionalSettings& rs) {
    ExportTable table;
    table.title = QStringLiteral("Anlagenübersicht");
    table.captions = {QStringLiteral("Gerät"),
                      QStringLiteral("Geräteart"),
                      QStringLiteral("Prüfstand"),
                      QStringLiteral("Letzter Abgleich"),
                      QStringLiteral("Übertragungen"),
                      QStringLiteral("Vorgefunden"),
                      QStringLiteral("Fällig am"),
                      QStringLiteral("Status"),
                      QStringLiteral("Intervall (Monate)"),
                      QStringLiteral("Eigenes Intervall"),
                      QStringLiteral("Prüfmittel"),
                      QStringLiteral("Prüfmittel abgelaufen"),
                      QStringLiteral("Begründung"),
                      QStringLiteral("Von der SPS bestätigt"),
                      QStringLiteral("Berichtigt"),
                      QStringLiteral("Größte Abw. vorher (% der Toleranz)"),
                      QStringLiteral("Größte Abw. nachher (% der Toleranz)"),
                      QStringLiteral("Empfohlenes Intervall (Monate)"),
                      QStringLiteral("Empfehlung")};
    // On paper: what fits across a landscape page; the deviation after, the device's own
    // interval and the advice's sentence stay in the file.
    table.printed = {0, 1, 2, 3, 5, 6, 7, 8, 10, 11, 13, 14, 15, 17};
    // One row per device in the order given; its cells follow the captions one for one, so a
    // column added to one needs the same place in the other.
    for (const PlantDevice& d : devices) {
        const DeviceStatus s = deviceStatus(d);
        table.rows.push_back(
            {d.deviceId, d.deviceType, d.benchName, rs.formatDateTime(d.last()),
             QString::number(d.uploads), s.asFound,
             s.due.isValid() ? rs.formatDate(s.due.startOfDay()) : QString(),
             dueText(s.due, today, rs), QString::number(s.intervalMonths), yesNo(s.ownInterval),
             s.standard.isEmpty() ? QStringLiteral("keines") : s.standard, yesNo(s.standardExpired),
             s.reason, yesNo(s.confirmed), yesNo(d.amended), decimalComma(s.relativeBefore, 1),
             decimalComma(s.relativeAfter, 1),
             s.adviceMonths ? QString::number(*s.adviceMonths) : QString(), adviceText(s, rs)});
    }
    return table;
}

ExportTable historyTable(const DeviceHistory& history, const RegionalSettings& rs) {
    ExportTable table;
    table.title = QStringLiteral("Verlauf – Gerät ") + history.deviceId;
    // The bench's name joins the title only when the history has one.
    if (!history.benchName.isEmpty())
        table.title += QStringLiteral(" – Prüfstand ") + history.benchName;
    table.captions = {QStringLiteral("Übertragen am"),
                      QStringLiteral("Kommentar"),
                      QStringLiteral("Messstellen"),
                      QStringLiteral("Zustand"),
                      QStringLiteral("Vorgefunden"),
                      QStringLiteral("Intervall (Monate)"),
                      QStringLiteral("Prüfmittel"),
                      QStringLiteral("Prüfmittel abgelaufen"),
                      QStringLiteral("Größte Abw. vorher (% der Toleranz)"),
                      QStringLiteral("Größte Abw. nachher (% der Toleranz)"),
                      QStringLiteral("Empfehlung")};
    // Newest first, as the history lists them.
    for (auto it = history.uploads.rbegin(); it != history.uploads.rend(); ++it) {
        // A bare PlantDevice holding just this upload's basis and moment, so deviceStatus parses
        // this upload's own figures and judges its standard against this upload's day.
        PlantDevice upload;
        upload.basis = it->basis;
        upload.lastMs = it->ms;
        const DeviceStatus s = deviceStatus(upload);
        // An upload without a basis leaves interval and advice empty instead of showing the
        // default interval as if it had been recorded.
        const bool kept = !it->basis.isEmpty();
        table.rows.push_back({rs.formatDateTime(it->when()), it->comment,
                              QString::number(it->points), it->stateShown(), s.asFound,
                              kept ? QString::number(s.intervalMonths) : QString(), s.standard,
                              s.standard.isEmpty() ? QString() : yesNo(s.standardExpired),
                              decimalComma(s.relativeBefore, 1), decimalComma(s.relativeAfter, 1),
                              kept ? adviceText(s, rs) : QString()});
    }
    // The history holds uploads oldest first, so its last one is the newest and matches the first
    // row; that row's advice sentence becomes the table's note only when the newest upload kept a
    // basis.
    if (!history.uploads.empty() && !history.uploads.back().basis.isEmpty())
        table.notes << table.rows.front().back();
    return table;
}

} // namespace abgleich
