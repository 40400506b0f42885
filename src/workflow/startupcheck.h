// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "workflow/operatordialogs.h"

#include <QString>

#include <functional>

namespace abgleich {

// At start: a protocol line names the folder the tool keeps its settings and records in
// (config/ below the working directory), and a warning tells the operator when no file can
// be written there (in a box and in the protocol): values can still be read, but no upload
// can be recorded, so none is sent. A settings file that is write-protected in a writable
// config/ is no reason to warn.
void announceConfigFolder(const QString& workingDir, OperatorDialogs& dialogs,
                          const std::function<void(const QString&)>& protocol);

// Whether config/ below the working directory exists (it is made if not) and takes a file.
bool configFolderWritable(const QString& workingDir);

} // namespace abgleich
