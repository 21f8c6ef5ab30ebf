#pragma once

#include <QByteArray>

// The index-th comma-terminated field (counted from 1); text after the last
// comma is never a field, and asking two or more places past the last comma
// counts again from the start of the text.
QByteArray GetField(const QByteArray &text, int index);
