/*
 * Offers the entries of a QMenu over D-Bus, so that a tray host can draw the menu itself and
 * report clicks back. The menu is one flat level: id 0 is the root and id n is the nth action.
 * Layout and property calls all build their answers in properties from the live actions, and both
 * event calls end in handle, which triggers the action. The stream operators define how the
 * structures travel.
 */
#include "client/shell/DBusMenuExport.h"

#include <QAction>
#include <QDBusMetaType>
#include <QGuiApplication>
#include <QMenu>
#include <QMetaObject>

using namespace Qt::StringLiterals;

namespace {

constexpr int rootId = 0;

// "&" marks the mnemonic in Qt, "_" in the menu protocol.
QString protocolLabel(const QString &text)
{
    // "E&xit" becomes "E_xit", "A&&B" becomes "A&B" and "a_b" becomes "a__b"; a lone "&" at the
    // end stays as it is.
    QString label;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text.at(i);
        if (c == u'&' && i + 1 < text.size()) {
            c = text.at(++i);
            if (c != u'&')
                label += u'_';
        }
        if (c == u'_')
            label += u"__"_s;
        else
            label += c;
    }
    return label;
}

// An empty list of names asks for all properties; names that are not present are left out of the
// answer.
QVariantMap only(const QVariantMap &all, const QStringList &names)
{
    if (names.isEmpty())
        return all;
    QVariantMap chosen;
    for (const QString &name : names) {
        if (const auto found = all.constFind(name); found != all.constEnd())
            chosen.insert(name, *found);
    }
    return chosen;
}

} // namespace

// The order of the fields is the order on the wire, so each pair of operators must name them
// alike.
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuItem &item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuItem &item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuLayout &layout)
{
    argument.beginStructure();
    argument << layout.id << layout.properties;
    // Children travel as variants because a D-Bus structure type cannot contain itself.
    argument.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const DBusMenuLayout &child : layout.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuLayout &layout)
{
    argument.beginStructure();
    argument >> layout.id >> layout.properties;
    // Without this, reading into a used layout would add to its old children.
    layout.children.clear();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        const QVariant value = child.variant();
        // A structure inside a variant arrives still packed as a QDBusArgument; the cast unpacks
        // it by calling this operator again for the child.
        if (value.canConvert<QDBusArgument>())
            layout.children.append(qdbus_cast<DBusMenuLayout>(value.value<QDBusArgument>()));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuEvent &event)
{
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuEvent &event)
{
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

// The menu is held by reference and must outlive this object.
DBusMenuExport::DBusMenuExport(QMenu &menu, QObject *parent)
    : QObject(parent)
    , m_menu(menu)
{
    registerTypes();
}

// Qt D-Bus can pass these types only once they are registered, so the constructor does it before
// any call can arrive.
void DBusMenuExport::registerTypes()
{
    qDBusRegisterMetaType<DBusMenuItem>();
    qDBusRegisterMetaType<DBusMenuItemList>();
    qDBusRegisterMetaType<DBusMenuLayout>();
    qDBusRegisterMetaType<DBusMenuEvent>();
    qDBusRegisterMetaType<QList<DBusMenuEvent>>();
}

QString DBusMenuExport::textDirection() const
{
    return QGuiApplication::layoutDirection() == Qt::RightToLeft ? u"rtl"_s : u"ltr"_s;
}

QString DBusMenuExport::status() const
{
    return u"normal"_s;
}

// Ids are positions counted from 1: in a menu of three entries, 3 is the last, while 0 and 4 give
// null. Inserting or removing an action would shift the ids a host already holds.
QAction *DBusMenuExport::action(int id) const
{
    const QList<QAction *> actions = m_menu.actions();
    return id >= 1 && id <= actions.size() ? actions.at(id - 1) : nullptr;
}

// An unknown id gives an empty map. A separator has no label or enabled state, just its type and
// visibility.
QVariantMap DBusMenuExport::properties(int id, const QStringList &names) const
{
    QVariantMap all;
    if (id == rootId) {
        all.insert(u"children-display"_s, u"submenu"_s);
    } else if (const QAction *entry = action(id)) {
        if (entry->isSeparator()) {
            all.insert(u"type"_s, u"separator"_s);
        } else {
            all.insert(u"label"_s, protocolLabel(entry->text()));
            all.insert(u"enabled"_s, entry->isEnabled());
        }
        all.insert(u"visible"_s, entry->isVisible());
    }
    return only(all, names);
}

uint DBusMenuExport::GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames,
                               DBusMenuLayout &layout)
{
    layout = {parentId, properties(parentId, propertyNames), {}};
    // Entries have no children of their own, so any depth other than 0, negative ones included,
    // gives the same single level.
    if (parentId == rootId && recursionDepth != 0) {
        for (int id = 1; id <= m_menu.actions().size(); ++id)
            layout.children.append({id, properties(id, propertyNames), {}});
    }
    // The entries never change while the menu is offered.
    return 1;
}

DBusMenuItemList DBusMenuExport::GetGroupProperties(const QList<int> &ids, const QStringList &propertyNames)
{
    DBusMenuItemList items;
    for (const int id : ids) {
        // Unknown ids are left out, so the answer can be shorter than the request.
        if (id == rootId || action(id))
            items.append({id, properties(id, propertyNames)});
    }
    return items;
}

QDBusVariant DBusMenuExport::GetProperty(int id, const QString &name)
{
    return QDBusVariant(properties(id, {name}).value(name));
}

// False means that the id names no entry. Other events, and clicks on disabled entries or
// separators, are accepted without effect.
bool DBusMenuExport::handle(int id, const QString &eventId)
{
    QAction *entry = action(id);
    if (!entry)
        return false;
    // Triggered once the host has its answer: the exit asks a question in a
    // loop of its own.
    if (eventId == u"clicked"_s && entry->isEnabled() && !entry->isSeparator())
        QMetaObject::invokeMethod(entry, &QAction::trigger, Qt::QueuedConnection);
    return true;
}

void DBusMenuExport::Event(int id, const QString &eventId, const QDBusVariant &, uint)
{
    handle(id, eventId);
}

QList<int> DBusMenuExport::EventGroup(const QList<DBusMenuEvent> &events)
{
    // One unknown id does not stop the rest: with three entries, clicks on 2 and 9 trigger the
    // second and return 9.
    QList<int> idErrors;
    for (const DBusMenuEvent &event : events) {
        if (!handle(event.id, event.eventId))
            idErrors.append(event.id);
    }
    return idErrors;
}

// False tells the host that the layout it has need not be fetched again.
bool DBusMenuExport::AboutToShow(int)
{
    return false;
}

QList<int> DBusMenuExport::AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors)
{
    idErrors.clear();
    for (const int id : ids) {
        if (id != rootId && !action(id))
            idErrors.append(id);
    }
    // The returned list names menus to fetch again, and there are none; unknown ids go back
    // through idErrors.
    return {};
}
