#pragma once

#include <QString>

namespace devserver {

// A mobile number: 10 or 11 digits starting with 010, 011, 016, 017, 018 or 019.
bool isMobileNumber(const QString &number);

} // namespace devserver
