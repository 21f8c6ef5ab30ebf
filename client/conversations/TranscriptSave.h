#pragma once

#include "client/conversations/TranscriptEntry.h"

#include <QList>

class QWidget;

namespace TranscriptSave {

// Asks where to save entries and writes them there: rich text for a name
// ending exactly in ".rtf", plain text otherwise (a name without an extension
// takes the chosen format's). An existing file is replaced only when the user
// agrees; a failed write throws with the Korean text for the error box.
void saveAs(QWidget *owner, QList<TranscriptEntry> entries);

} // namespace TranscriptSave
