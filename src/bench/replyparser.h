// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "state/loadedrecord.h"

#include <QChar>
#include <QString>

#include <optional>
#include <variant>

namespace abgleich {

// A receive buffer that grows beyond this without a frame being taken is emptied, so a peer
// that never sends "#" cannot exhaust memory.
inline constexpr qsizetype kMaxReceiveBuffer = 16 * 1024 * 1024;

// What has arrived from the controller and not yet been taken as a frame. New text is
// appended to empfangen; anything else that changes it goes through clear() or takeFrame(),
// so that a reply arriving in many pieces is searched once, not once for every piece.
struct ReceiveBuffer {
    QString empfangen;
    // The leading characters of empfangen already found to hold no "#".
    qsizetype searched = 0;

    void clear() {
        empfangen.clear();
        searched = 0;
    }
};

// Cuts the next complete frame, the text up to its "#" (without it), out of the buffer; its
// first character is the reply's letter. Empty frames ("##") are passed over. Nothing while
// no "#" has come; a buffer that grows beyond kMaxReceiveBuffer without one is emptied.
std::optional<QString> takeFrame(ReceiveBuffer& rx);

// The body of a "U" reply read into a value: the controller's error text, the
// acknowledgement of an upload ("F..."), a record, or a record whose point count no
// table can take (the count as received).
struct ControllerError {
    QString text;
};
struct UploadAcknowledged {};
struct UnusableCount {
    QString countText;
};
using CorrectionReply =
    std::variant<ControllerError, UploadAcknowledged, UnusableCount, ControllerRecord>;
CorrectionReply parseCorrectionReply(QStringView body, const RegionalSettings& rs);

} // namespace abgleich
