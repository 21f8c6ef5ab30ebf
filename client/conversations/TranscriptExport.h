#pragma once

#include "client/conversations/TranscriptEntry.h"

#include <QByteArray>
#include <QList>

// The two file forms of a saved transcript.
namespace TranscriptExport {

// Rich text: code page 949 declared and every byte above 127 escaped, the font
// 굴림 with the Hangul character set, name lines grey with 4 px (60 twips)
// above, message lines black indented 8 px (120 twips). A character the code
// page cannot hold is written '?'.
QByteArray rtf(const QList<TranscriptEntry> &entries);

// Plain text in UTF-8: each name line, then the message lines, every line
// wrapped at 80 characters (at the last blank when there is one).
QByteArray text(const QList<TranscriptEntry> &entries);

// Wraps one line at width characters.
QStringList wrapped(const QString &line, int width);

} // namespace TranscriptExport
