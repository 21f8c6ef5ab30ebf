#pragma once

#include <QString>

// Extracts every entry of a ZIP archive straight into targetDir: folder
// names stored in the archive are dropped (base name only), an existing file
// whose name matches without regard to case is replaced, and entries whose
// base name is empty, "." or "..", as well as symbolic links, are skipped.
// All entries or none: each file is written beside its target, and only once
// every one is written are they renamed over the old files; a rename that
// fails puts back what was renamed before it. Returns false, with nothing
// replaced, when the archive cannot be read, a file cannot be written or a
// name cannot be used (too long, or a folder's).
bool ExtractZip(const QString &archivePath, const QString &targetDir);
