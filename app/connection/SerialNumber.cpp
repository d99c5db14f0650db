/*
 * Checks a serial number before it becomes part of a settings file name and builds the message
 * shown when the check refuses one. Both use MaxSerialNumberLength as their limit.
 */
#include "app/connection/SerialNumber.h"

bool IsSafeSerialNumber(const QString& Serial) {
    // An empty text or one longer than the limit fails before any character is looked at: 64
    // characters can pass, 65 never do.
    if (Serial.isEmpty() || Serial.size() > MaxSerialNumberLength)
        return false;
    for (const QChar c : Serial) {
        // ASCII only: other letters could still name something unexpected on a server.
        const bool letterOrDigit =
            (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
        if (!letterOrDigit && c != u'-' && c != u'_')
            return false;
    }
    return true;
}

QString RefusedSerialNumberText(const QString& Serial) {
    // Non-printable characters become '?' so the message stays on one line; a 70-character serial
    // shows its first 64 characters followed by "...".
    QString shown = Serial.left(MaxSerialNumberLength);
    for (QChar& c : shown) {
        if (!c.isPrint())
            c = u'?';
    }
    if (Serial.size() > MaxSerialNumberLength)
        shown += QStringLiteral("...");
    return QStringLiteral(
               "The instrument reports the serial number \"%1\", which cannot name a settings file: "
               "only letters, digits, '-' and '_' are allowed (at most %2 characters). Its settings "
               "are not looked up on the settings server or in local files.")
        .arg(shown)
        .arg(MaxSerialNumberLength);
}
