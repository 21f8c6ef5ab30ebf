#pragma once

#include <QByteArrayView>

// What a server line means to the client; one value per rule of the
// recognition table, named after the event it raises.
enum class LineKind {
    Unknown,
    Ping,
    Login_Ok,
    Login_NotOk,
    ActiveGroupList,
    ActiveList,
    CheckMoney,
    Message,
    GroupAdd,
    UserAdd,
    ActiveMessage,
    ShutOut,
};

// The rules are tried in order and the first that holds decides; every
// comparison is exact and case-sensitive.
LineKind recognizeLine(QByteArrayView line);
