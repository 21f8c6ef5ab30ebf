#pragma once

#include <QByteArray>
#include <QList>

// Splits a manifest body into its lines: CR LF, a lone LF and a lone CR each
// end a line, a break after the last line adds no empty line, and text from
// the first zero byte on is ignored.
QList<QByteArray> SplitManifestLines(const QByteArray &body);
