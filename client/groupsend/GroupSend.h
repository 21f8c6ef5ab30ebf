#pragma once

#include "client/groupsend/TGroupSend.h"

#include <QByteArray>
#include <QDateTime>
#include <functional>

class ContactTree;
class QWidget;
class TBRV;

// The group send: opens the group-send window on the contact list and
// reports the server's acknowledgement of the line it wrote.
class GroupSend
{
public:
    struct Services
    {
        TGroupSend::Clock clock = &QDateTime::currentDateTime;
        // The emoticon page for the window and the list of reserved sends;
        // nothing happens while they are empty. A window opened for the
        // group-send window is best made its child, so it goes when it closes.
        std::function<void(TGroupSend &)> openEmoticons;
        std::function<void(TGroupSend &)> openReservedSends;
    };

    GroupSend(TBRV &connection, const ContactTree &contacts, QWidget *window, Services services);

    // Creates the window with every contact, shows it modally and frees it.
    void actGroupSendExecute();
    // "R:ak" while a group send is pending (request "PS" or "PP"): the
    // success text, then "RC:". False, with nothing done, for another request.
    bool ConnectionLogin_Ok(const QByteArray &request);

    // The open group-send window, or none.
    TGroupSend *ActiveGroupSend = nullptr;

private:
    TBRV &m_connection;
    const ContactTree &m_contacts;
    QWidget *m_window;
    Services m_services;
};
