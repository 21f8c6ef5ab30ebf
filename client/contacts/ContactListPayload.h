#pragma once

#include "client/contacts/ContactRecords.h"

#include <QByteArray>
#include <functional>

// Readers of the two sign-in payloads. Each entry is handed on as soon as it
// is read, so a ConversionError part-way leaves the earlier entries placed.

// "GR:" + entries "number,name" separated by "/", trailing "/" optional.
void readGroupList(const QByteArray &line, const std::function<void(AGroup)> &onGroup);

// "AC:" + entries "group,nick,phone,virtual,port,flag" separated by "/".
void readContactList(const QByteArray &line, const std::function<void(ABuddy)> &onContact);
