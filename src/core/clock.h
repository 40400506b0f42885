// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QDateTime>
#include <QTimeZone>

namespace abgleich {

// Where the tool takes "now" from; tests set their own time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// The local day of a moment (ms since the epoch). Through the zone read once per thread:
// a local QDateTime asks the C library, which looks at the zone file again for every call,
// and lists of ten thousand devices ask thousands of times.
inline QDate localDay(qint64 ms) {
    thread_local const QTimeZone zone = QTimeZone::systemTimeZone();
    return zone.isValid() ? QDateTime::fromMSecsSinceEpoch(ms, zone).date()
                          : QDateTime::fromMSecsSinceEpoch(ms).date();
}

} // namespace abgleich
