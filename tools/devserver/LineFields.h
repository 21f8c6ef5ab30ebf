#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <utility>

namespace devserver {

// The pieces a client's line is cut into.
namespace LineFields {

// Splits at the first separator; without one, all is head and tail is empty.
std::pair<QByteArray, QByteArray> splitFirst(const QByteArray &text, char separator);

// A reserved send's time, "year,month,day,hour,minute" in local time;
// invalid when it names no time.
QDateTime dueTime(const QString &time);

} // namespace LineFields

} // namespace devserver
