#pragma once

#include <QByteArray>
#include <cstdint>
#include <variant>

// A group of the contact list; its key is GroupNum.
struct AGroup
{
    std::int32_t GroupNum = 0;
    std::int32_t Count = 0; // contact nodes currently under the group's node
    QByteArray GroupName;
};

// A contact; its key is UserPort. Strings are code page 949 bytes as on the wire.
struct ABuddy
{
    std::int32_t GroupNum = 0; // 0: in no group
    QByteArray NickName;
    QByteArray Phone;
    QByteArray VtNumber;
    QByteArray UserPort;
    std::int32_t ListFlag = 0;
};

// The tag of every contact-tree node: what the node shows.
struct ANodeData
{
    enum Kind { Group = 0, Contact = 1 };

    std::variant<AGroup, ABuddy> Item;

    int kind() const { return Item.index() == 0 ? Group : Contact; }
    AGroup *group() { return std::get_if<AGroup>(&Item); }
    ABuddy *buddy() { return std::get_if<ABuddy>(&Item); }
    const AGroup *group() const { return std::get_if<AGroup>(&Item); }
    const ABuddy *buddy() const { return std::get_if<ABuddy>(&Item); }
};
