// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "workflow/authorisation.h"

#include "core/numbers.h"
#include "core/text.h"

namespace abgleich {

bool checkDeviceId(const QString& deviceId, OperatorDialogs& dialogs) {
    // An ID made only of blanks and control characters, or one that converts to 0, is refused.
    if (trimBlanksAndControls(deviceId).isEmpty() || strToInt(deviceId) == 0) {
        dialogs.showWarning(QStringLiteral("Geräte-ID muss angegeben werden"));
        return false;
    }
    return true;
}

bool askAuthorisation(AuthorisationForm form, const QString& changeList, PasswordRule rule,
                      const DeviceFields& device, OperatorDialogs& dialogs, QString* comment) {
    // A cancelled dialog returns false without any warning.
    const auto input = dialogs.authorise(form, changeList);
    if (!input)
        return false;
    // The password is checked against this device's type and ID. The comment is handled only after
    // the password matches.
    if (!passwordMatches(input->password, rule, device.geraetetyp, device.geraeteId)) {
        dialogs.showWarning(QStringLiteral("Falsches Passwort"));
        return false;
    }
    // With no comment pointer the comment is never looked at, so the question about the password
    // in it is not asked.
    if (comment)
        *comment = keptComment(input->comment, input->password, dialogs);
    return true;
}

QString keptComment(QString comment, const QString& password, OperatorDialogs& dialogs) {
    // A tab (pasted; the key leaves the field) would split the record's line where it is
    // read as columns.
    comment.replace(u'\t', u' ');
    // Asked only for a non-empty password found in the comment, in any case. The replacement also
    // ignores case, so both "abc" and "ABC" become "***".
    if (!password.isEmpty() && comment.contains(password, Qt::CaseInsensitive) &&
        dialogs.askYesNo(QStringLiteral("Der Kommentar enthält das Passwort. Soll es vor dem "
                                        "Speichern aus dem Kommentar entfernt werden?")))
        comment.replace(password, QStringLiteral("***"), Qt::CaseInsensitive);
    return comment;
}

} // namespace abgleich
