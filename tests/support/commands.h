// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "core/ansicodec.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace abgleich::test {

// What a controller played by a test takes from its connection: the bytes decoded and cut
// after each ";" (each command keeps its ";"); a command not yet ended waits in `buffer`.
inline QStringList takeCommands(QString& buffer, QByteArrayView bytes) {
    buffer += decodeAnsi(bytes);
    QStringList commands;
    for (qsizetype end = buffer.indexOf(u';'); end >= 0; end = buffer.indexOf(u';')) {
        commands << buffer.left(end + 1);
        buffer.remove(0, end + 1);
    }
    return commands;
}

} // namespace abgleich::test
