/*
 * Cuts a payload at its separators and turns a comma-separated time into a QDateTime, answering
 * with empty or invalid values instead of errors.
 */
#include "LineFields.h"

#include <QStringList>

namespace devserver {

namespace LineFields {

std::pair<QByteArray, QByteArray> splitFirst(const QByteArray &text, char separator)
{
    const qsizetype at = text.indexOf(separator);
    if (at < 0)
        return {text, QByteArray()};
    return {text.left(at), text.mid(at + 1)};
}

QDateTime dueTime(const QString &time)
{
    const QStringList fields = time.split(QLatin1Char(','));
    if (fields.size() != 5)
        return {};
    int value[5] = {};
    for (int i = 0; i < 5; ++i) {
        bool ok = false;
        value[i] = fields[i].toInt(&ok);
        if (!ok)
            return {};
    }
    const QDate date(value[0], value[1], value[2]);
    const QTime clock(value[3], value[4]);
    // QDate and QTime check the ranges: month 2 with day 30 passes as integers but names no day,
    // so the result is invalid.
    if (!date.isValid() || !clock.isValid())
        return {};
    return QDateTime(date, clock);
}

} // namespace LineFields

} // namespace devserver
