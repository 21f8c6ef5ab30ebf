#pragma once

#include <QString>

// Extracts every entry of a ZIP archive straight into targetDir: folder
// names stored in the archive are dropped (base name only), an existing file
// whose name matches without regard to case is replaced, and entries whose
// base name is empty, "." or "..", as well as symbolic links, are skipped.
// Each file is written beside its target and renamed over it. Returns false
// when the archive cannot be read or a file cannot be written; the other
// entries are extracted all the same.
bool ExtractZip(const QString &archivePath, const QString &targetDir);
