#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

// The one object below root with the given objectName that is a T. A name
// that is missing or stands for more than one such object stops the test
// with the name in the message instead of handing out a null pointer.
template <typename T>
T *named(const QObject &root, const char *name)
{
    T *found = nullptr;
    int count = 0;
    for (QObject *child : root.findChildren<QObject *>(QString::fromLatin1(name))) {
        if (auto *typed = dynamic_cast<T *>(child)) {
            found = typed;
            ++count;
        }
    }
    if (count != 1)
        qFatal("%d objects of the wanted type are named %s below %s", count, name, qPrintable(root.objectName()));
    return found;
}
