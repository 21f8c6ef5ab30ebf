// The stand-in's reading of form fields and query strings. Any bytes: as many
// fields at most as there are pieces between '&', none with an empty name
// from an empty piece. Fields written as a browser writes them (UTF-8,
// percent-encoded) read back as written, a later one of a name winning.
#include "tools/devserver/web/Html.h"

#include "fuzz/FuzzCheck.h"

#include <QHash>
#include <QUrl>

#include <cstddef>
#include <cstdint>

using namespace devserver;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QHash<QString, QString> read;
    Html::addFormFields(read, bytes);
    check(read.size() <= bytes.count('&') + 1);

    // The same bytes as "name NUL value NUL …", written the way a browser sends a form.
    const QList<QByteArray> parts = bytes.split('\0');
    QHash<QString, QString> written;
    QByteArray form;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // Text that survives UTF-8 both ways, as a browser's fields do.
        const QString name = QString::fromUtf8(parts[i]);
        const QString value = QString::fromUtf8(parts[i + 1]);
        written.insert(name, value);
        if (!form.isEmpty())
            form += '&';
        form += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    QHash<QString, QString> back;
    Html::addFormFields(back, form);
    // A field with an empty name and value leaves an empty piece, which is skipped.
    written.remove(QString());
    back.remove(QString());
    check(back == written);
    return 0;
}
