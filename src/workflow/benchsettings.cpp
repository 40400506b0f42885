// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "workflow/benchsettings.h"

#include "core/numbers.h"
#include "records/inifile.h"
#include "workflow/plantsync.h"

namespace abgleich {

namespace {

// A missing key, a text that is no whole number after trimming, or a value below `least` all give
// nothing. For example " 250 " gives 250, while "-5" with a least of 0 gives nothing.
std::optional<int> waitIn(const IniFile& file, const char* section, const char* key, int least) {
    const std::optional<QString> text =
        file.value(QString::fromLatin1(section), QString::fromLatin1(key));
    const std::optional<int> ms = text ? tryStrToInt(text->trimmed()) : std::nullopt;
    return ms && *ms >= least ? ms : std::nullopt;
}

} // namespace

WorkbenchSettings workbenchSettingsIn(const IniFile& file) {
    // The read-back wait may be 0, while the time-out needs at least 1 ms. The values follow the
    // order of WorkbenchSettings' members.
    return {waitIn(file, "Uebertragung", "Ruecklesen_ms", 0),
            waitIn(file, "Verbindung", "Timeout_ms", 1), plantSettingsIn(file),
            reportSettingsIn(file)};
}

} // namespace abgleich
