#pragma once

#include <QByteArray>

// The partner of one conversation window, copied from the contact when the
// window is opened.
struct TLGN
{
    QByteArray NickName;
    QByteArray Phone;
    QByteArray UserPort; // the partner's key: the window's identity
    QByteArray Msg;
};
