#include "ListLines.h"

#include "WireText.h"

namespace devserver {

namespace ListLines {

QByteArray groups(const Account &account)
{
    QByteArray line = QByteArrayLiteral("GR:");
    for (const GroupRecord &g : account.groups)
        line += QByteArray::number(g.number) + ',' + WireText::encode(g.name) + '/';
    return line;
}

QByteArray contacts(const Account &account)
{
    QByteArray line = QByteArrayLiteral("AC:");
    for (const ContactRecord &c : account.contacts)
        line += QByteArray::number(c.group) + ',' + WireText::encode(c.nickname) + ',' + WireText::encode(c.phone) + ','
                + WireText::encode(c.virtualNumber) + ',' + WireText::encode(c.userPort) + ','
                + QByteArray::number(c.flag) + '/';
    return line;
}

} // namespace ListLines

} // namespace devserver
