#pragma once

#include "DevData.h"

#include <QString>

namespace devserver {

// The data file format (JSON, UTF-8, indented so people can edit it): the
// demo data, a data file of older versions imported once, and the export.
namespace StoreFile {

// Throws std::runtime_error when the file cannot be read or is not valid.
DevData load(const QString &path);

QByteArray toJson(const DevData &data);

} // namespace StoreFile

} // namespace devserver
