#pragma once

#include "common/CopyData.h"

#include <QString>
#include <QUrl>
#include <optional>

// The "brastovel:" links through which the web host's pages hand a choice
// back to the client (values percent-encoded UTF-8):
//   brastovel:text?port=<port>&text=<text>   a copy-data text "port:text"
//   brastovel:sound?file=<file name>          a copy-data ring-tone name
namespace WebLinks {

// The frame the link stands for, when origin (that of the frame holding the
// link, which need not be the page's) is the web host's and the values have
// a code page 949 form; none otherwise.
std::optional<CopyData::Frame> frameFor(const QUrl &link, const QUrl &origin, const QString &webHost);

} // namespace WebLinks
