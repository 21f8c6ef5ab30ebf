#pragma once

#include "client/contacts/ContactRecords.h"

#include <QByteArray>
#include <functional>

// Readers of the contact list's payloads. Each entry of the two sign-in lists
// is handed on as soon as it is read, so a ConversionError part-way leaves
// the earlier entries placed.

// "GR:" + entries "number,name" separated by "/", trailing "/" optional.
void readGroupList(const QByteArray &line, const std::function<void(AGroup)> &onGroup);

// "AC:" + entries "group,nick,phone,virtual,port,flag" separated by "/".
void readContactList(const QByteArray &line, const std::function<void(ABuddy)> &onContact);

// "P:" + code, optionally "," + value (further "," belong to the value): the
// answer to a contact addition. Throws ConversionError when the code is
// missing, or when code 0 (the user port) or 10 (the virtual number) comes
// without its value.
struct UserAddResult
{
    QByteArray code;
    QByteArray value;
};
UserAddResult readUserAddResult(const QByteArray &line);

// "GG:" + the new group's number; throws ConversionError when it is not one.
std::int32_t readGroupAddResult(const QByteArray &line);
