// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "workflow/operatordialogs.h"
#include "workflow/reportcontent.h"

#include <optional>

namespace abgleich {

class IniFile;

// What the workbench takes from the settings file when it is made: how long an upload waits
// for each answer before it reads back ("[Uebertragung] Ruecklesen_ms", 0: no read-back),
// how long opening the link and every answer is waited for ("[Verbindung] Timeout_ms"), the
// plant server with this bench's name and code, and who signs the reports with which
// reference standard. Nothing: the workbench's own default.
struct WorkbenchSettings {
    std::optional<int> readBackWaitMs;
    std::optional<int> answerTimeoutMs;
    PlantSettings plant;
    ReportSettings report;
};

// The settings as the file holds them; a wait that is no whole number (or a negative one, or
// a time-out of 0) is left to the default.
WorkbenchSettings workbenchSettingsIn(const IniFile& file);

} // namespace abgleich
