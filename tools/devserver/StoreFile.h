#pragma once

#include "DevData.h"

#include <QString>

namespace devserver {

// Reads and writes the data file (JSON, UTF-8, indented so people can edit it).
namespace StoreFile {

// Throws std::runtime_error when the file cannot be read or is not valid.
DevData load(const QString &path);

// Replaces the file atomically; returns false when it cannot be written.
bool save(const QString &path, const DevData &data);

} // namespace StoreFile

} // namespace devserver
