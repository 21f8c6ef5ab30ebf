// The two sign-in lists, "GR:" and "AC:". Any line: the reader ends, fails
// only with ConversionError, hands on no more entries than the line has
// commas, and no field holds the separator that ends it. A list written from
// well-formed entries reads back as those entries.
#include "client/contacts/ContactListPayload.h"
#include "common/ConversionError.h"
#include "fuzz/FuzzCheck.h"

#include <QList>
#include <cstddef>
#include <cstdint>

namespace {

// Field text without the separators of either list.
QByteArray fieldFrom(const QByteArray &piece)
{
    QByteArray field = piece;
    field.replace(',', "").replace('/', "");
    return field;
}

void readAnyLine(bool groups, const QByteArray &line)
{
    const qsizetype commas = line.count(',');
    qsizetype entries = 0;
    try {
        if (groups) {
            readGroupList(line, [&](const AGroup &group) {
                ++entries;
                check(!group.GroupName.contains('/'));
            });
        } else {
            readContactList(line, [&](const ABuddy &buddy) {
                ++entries;
                for (const QByteArray *field : {&buddy.NickName, &buddy.Phone, &buddy.VtNumber, &buddy.UserPort})
                    check(!field->contains(','));
            });
        }
    } catch (const ConversionError &) {
    }
    check(entries <= commas);
}

void readBackWrittenList(bool groups, const QByteArray &body)
{
    const QList<QByteArray> pieces = body.split('\n');
    QByteArray line = groups ? "GR:" : "AC:";
    QList<AGroup> groupsWritten;
    QList<ABuddy> contactsWritten;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // A number from the piece's first bytes, negative ones included.
        const std::int32_t number = pieces[i].isEmpty() ? std::int32_t(i) : std::int32_t(qHash(pieces[i]));
        if (groups) {
            const AGroup group{number, 0, fieldFrom(pieces[i])};
            groupsWritten.append(group);
            line += QByteArray::number(group.GroupNum) + ',' + group.GroupName + '/';
        } else {
            const QList<QByteArray> parts = pieces[i].split('\t');
            const auto part = [&](qsizetype at) { return at < parts.size() ? fieldFrom(parts[at]) : QByteArray(); };
            const ABuddy buddy{number, part(0), part(1), part(2), part(3), number % 3};
            contactsWritten.append(buddy);
            line += QByteArray::number(buddy.GroupNum) + ',' + buddy.NickName + ',' + buddy.Phone + ',' + buddy.VtNumber
                    + ',' + buddy.UserPort + ',' + QByteArray::number(buddy.ListFlag) + '/';
        }
    }
    qsizetype read = 0;
    if (groups) {
        readGroupList(line, [&](const AGroup &group) {
            check(read < groupsWritten.size());
            check(group.GroupNum == groupsWritten[read].GroupNum);
            check(group.GroupName == groupsWritten[read].GroupName);
            ++read;
        });
        check(read == groupsWritten.size());
    } else {
        readContactList(line, [&](const ABuddy &buddy) {
            check(read < contactsWritten.size());
            const ABuddy &written = contactsWritten[read];
            check(buddy.GroupNum == written.GroupNum && buddy.NickName == written.NickName
                  && buddy.Phone == written.Phone && buddy.VtNumber == written.VtNumber
                  && buddy.UserPort == written.UserPort && buddy.ListFlag == written.ListFlag);
            ++read;
        });
        check(read == contactsWritten.size());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The first byte chooses the list and whether the rest is a line or entries to write.
    const bool groups = data[0] & 1;
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (data[0] & 2)
        readBackWrittenList(groups, rest);
    else
        readAnyLine(groups, (groups ? QByteArray("GR:") : QByteArray("AC:")) + rest);
    return 0;
}
