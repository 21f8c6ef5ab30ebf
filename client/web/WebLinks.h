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

// The frame the link stands for, when page (the page holding the link) comes
// from the web host's origin and the values have a code page 949 form; none
// otherwise.
std::optional<CopyData::Frame> frameFor(const QUrl &link, const QUrl &page, const QString &webHost);

} // namespace WebLinks
