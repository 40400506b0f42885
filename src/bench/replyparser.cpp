// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "bench/replyparser.h"

#include "core/fields.h"
#include "core/numbers.h"
#include "table/coefficientstore.h"

#include <algorithm>
#include <optional>

namespace abgleich {

namespace {

// Field 4, "yymmddhhnnss", as the regional settings read a date and time. The controller
// sends the same date on every read until its next correction, and making a local time asks
// the system for its time zone file each time: the last answer is kept.
LastCorrection lastCorrectionFrom(QStringView f, const RegionalSettings& rs) {
    struct Kept {
        QString field, dateFormat, timeFormat;
        LastCorrection value;
    };
    static thread_local std::optional<Kept> kept;
    if (kept && kept->field == f && kept->dateFormat == rs.shortDateFormat &&
        kept->timeFormat == rs.longTimeFormat)
        return kept->value;
    QString text;
    for (const QStringView part :
         {f.sliced(4, 2), QStringView(u"."), f.sliced(2, 2), QStringView(u".20"), f.sliced(0, 2),
          QStringView(u" "), f.sliced(6, 2), QStringView(u":"), f.sliced(8, 2), QStringView(u":"),
          f.sliced(10, 2)})
        text += part;
    const auto when = rs.parseDateTime(text);
    kept = Kept{f.toString(), rs.shortDateFormat, rs.longTimeFormat,
                when ? LastCorrection::known(*when) : LastCorrection::unknown()};
    return kept->value;
}

// A name or unit as the table shows it, a blank on either side.
QString padded(QStringView text) {
    QString cell(text.size() + 2, Qt::Uninitialized);
    QChar* out = cell.data();
    out[0] = u' ';
    std::copy(text.begin(), text.end(), out + 1);
    out[text.size() + 1] = u' ';
    return cell;
}

// A record whose coefficient field cannot be read ends with that point.
ControllerRecord recordFrom(const FieldList& fields, int count, const RegionalSettings& rs) {
    ControllerRecord record;
    record.geraeteId = fields.field(1).toString();
    record.geraetetyp = fields.field(2).toString();
    record.spsVersion = fields.field(3).toString();
    if (const QStringView date = fields.field(4); date.size() == 12)
        record.lastCorrection = lastCorrectionFrom(date, rs);
    record.countText = fields.field(5).toString();
    record.count = count;
    record.points.reserve(std::size_t(count));
    // Most points share their unit with the one before: its text is shared, not made again.
    QStringView unitBefore;
    for (int k = 1; k <= count; ++k) {
        ControllerRecord::Point& point = record.points.emplace_back();
        const QStringView name = fields.field(4 * k + 2);
        point.name = padded(name);
        point.offset = isOffsetPoint(name);
        const QStringView unit = fields.field(4 * k + 3);
        point.unit =
            k > 1 && unit == unitBefore ? record.points[std::size_t(k) - 2].unit : padded(unit);
        unitBefore = unit;
        const auto a = tryStrToFloat(fields.field(4 * k + 4), rs);
        if (a)
            point.a = *a / 1000.0;
        const auto b = a && !point.offset ? tryStrToFloat(fields.field(4 * k + 5), rs)
                                          : std::optional<double>();
        if (b)
            point.b = *b / 1000.0;
        if (!a || (!point.offset && !b)) {
            record.brokeOff = true;
            break;
        }
    }
    return record;
}

} // namespace

std::optional<QString> takeFrame(ReceiveBuffer& rx) {
    QString& buffer = rx.empfangen;
    for (;;) {
        if (rx.searched > buffer.size())
            rx.searched = 0;
        const qsizetype hash = buffer.indexOf(u'#', rx.searched);
        if (hash < 0) {
            rx.searched = buffer.size();
            if (buffer.size() > kMaxReceiveBuffer)
                rx.clear();
            return std::nullopt;
        }
        QString frame = buffer.first(hash);
        buffer.remove(0, hash + 1);
        rx.searched = 0;
        if (!frame.isEmpty())
            return frame;
    }
}

CorrectionReply parseCorrectionReply(QStringView body, const RegionalSettings& rs) {
    if (body.startsWith(u'E'))
        return ControllerError{body.sliced(1).toString()};
    if (body.startsWith(u'F'))
        return UploadAcknowledged{};
    const FieldList fields(body, QChar(u','));
    const QString countText = fields.field(5).toString();
    const auto count = tryStrToInt(countText);
    if (!count || *count < 0 || *count > CoefficientStore::kSlots)
        return UnusableCount{countText};
    return recordFrom(fields, *count, rs);
}

} // namespace abgleich
