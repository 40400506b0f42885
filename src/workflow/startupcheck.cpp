// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "workflow/startupcheck.h"

#include "state/workingstate.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace abgleich {

bool configFolderWritable(const QString& workingDir) {
    const QString configDir = configDirFor(workingDir);
    if (!QDir().mkpath(configDir) || !QFileInfo(configDir).isDir())
        return false;
    // A file made and removed again, as an upload's records would be made there.
    QTemporaryFile probe(configDir + QDir::separator() + QStringLiteral(".startprobe-XXXXXX"));
    return probe.open();
}

void announceConfigFolder(const QString& workingDir, OperatorDialogs& dialogs,
                          const std::function<void(const QString&)>& protocol) {
    protocol(
        QStringLiteral("Einstellungen und Aufzeichnungen in: %1").arg(configDirFor(workingDir)));
    if (configFolderWritable(workingDir))
        return;
    const QString warning = QStringLiteral("Im Ordner %1 können keine Aufzeichnungen gespeichert "
                                           "werden (config/ ist nicht beschreibbar). "
                                           "Abgleichwerte können gelesen, aber nicht übertragen "
                                           "werden.")
                                .arg(QDir::toNativeSeparators(workingDir));
    // In the protocol too, where it can still be read once the box is closed.
    protocol(warning);
    dialogs.showWarning(warning);
}

} // namespace abgleich
