#pragma once

#include <QByteArray>

// True when candidate is a newer four-part dotted version than current.
// Parts are compared as decimal integers, candidate's part converted first; a
// part that the comparison reaches and that is empty or not decimal, or a
// version of more than four parts, throws ConversionError.
bool IsNewerVersion(const QByteArray &current, const QByteArray &candidate);
