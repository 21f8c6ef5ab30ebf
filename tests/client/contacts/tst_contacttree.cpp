/*
 * Turns protocol lines into a contact tree and compares the result with a one-line text picture of
 * it. In the tree tests the readers hand over records one at a time, build collects and places
 * them with groups ahead of contacts, so a contact's group number has nodes to match, and describe
 * flattens the nodes back to text. Other cases check the readers of the P: and GG: answers
 * directly, where malformed input must surface as ConversionError. The rest cover lookup by port,
 * changes made to a live tree, and the painting of its rows.
 */
#include "client/contacts/ContactListPayload.h"
#include "client/contacts/ContactTree.h"
#include "common/ConversionError.h"

#include <QStyledItemDelegate>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The tree as "caption[port]" per node in display order, children marked "-".
QString describe(const ContactTree &tree)
{
    QStringList parts;
    for (ContactNode *node : tree.nodesInOrder()) {
        QString text = node->parent() ? u"-"_s : QString();
        // For a group the caption already carries the contact count, so a group Work holding one
        // contact reads "Work (1)" and an empty one plain "Work".
        text += node->text(0);
        // A group node yields no buddy and so gets no bracketed port; this is what tells a group
        // from a contact at the root in the expected strings.
        if (const ABuddy *buddy = node->Data.buddy())
            text += u'[' + QString::fromLatin1(buddy->UserPort) + u']';
        parts.append(text);
    }
    return parts.join(u"; "_s);
}

// Builds the tree from the two lines the way sign-in does, each list placed
// at once; returns whether a conversion error stopped the reading (what was
// read before it is placed all the same).
bool build(ContactTree &tree, const QByteArray &groups, const QByteArray &contacts)
{
    // Both vectors live outside the try blocks: the callbacks fill them entry by entry, so
    // whatever was delivered before a throw survives it and can still be placed.
    std::vector<AGroup> readGroups;
    std::vector<ABuddy> readContacts;
    bool failed = false;
    try {
        readGroupList(groups, [&](AGroup g) { readGroups.push_back(g); });
    } catch (const ConversionError &) {
        failed = true;
    }
    tree.addGroups(readGroups);
    // A broken group list ends the build here, so the contact line is not even read and the tree
    // holds groups at most.
    if (failed)
        return true;
    try {
        readContactList(contacts, [&](ABuddy b) { readContacts.push_back(b); });
    } catch (const ConversionError &) {
        failed = true;
    }
    tree.addContacts(readContacts);
    return failed;
}

} // namespace

// Qt Test runs a slot once per row of the slot with the same name plus _data. Each tree test makes
// its own mutex and tree, so no state passes from one test or row to the next.
class TestContactTree : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void payloads_data()
    {
        QTest::addColumn<QByteArray>("groups");
        QTest::addColumn<QByteArray>("contacts");
        QTest::addColumn<QString>("tree");
        QTest::addColumn<bool>("failed");

        QTest::newRow("both empty") << QByteArray("GR:") << QByteArray("AC:") << QString() << false;
        QTest::newRow("groups without trailing slash")
            << QByteArray("GR:3,Family/7,Work") << QByteArray("AC:") << u"Family; Work"_s << false;
        QTest::newRow("groups with trailing slash")
            << QByteArray("GR:3,Family/7,Work/") << QByteArray("AC:") << u"Family; Work"_s << false;
        QTest::newRow("blanks and CR LF around the line")
            << QByteArray("  GR:3,Family/\r\n") << QByteArray("\tAC:3,Kim,0101,V,k1,0\r\n") << u"Family (1); -Kim[k1]"_s
            << false;
        // Kim's group number 7 puts him under Work. Lee's 0 matches no group, so he lands at the
        // root behind the groups, and his empty fourth field is accepted.
        QTest::newRow("sample exchange") << QByteArray("GR:3,Family/7,Work")
                                         << QByteArray("AC:7,Kim,01012345678,V1,ab12,1/0,Lee,01198765432,,cd34,0")
                                         << u"Family; Work (1); -Kim[ab12]; Lee[cd34]"_s << false;
        QTest::newRow("three contacts counted")
            << QByteArray("GR:7,Work/") << QByteArray("AC:7,A,0,V,p1,0/7,B,0,V,p2,0/7,C,0,V,p3,0/")
            << u"Work (3); -A[p1]; -B[p2]; -C[p3]"_s << false;
        // A group name runs up to the slash, not to the next comma, so "3,a,b/" is group 3 named
        // "a,b".
        QTest::newRow("group name with comma before slash")
            << QByteArray("GR:3,a,b/7,Work") << QByteArray("AC:") << u"a,b; Work"_s << false;
        // The same kind of name in an unterminated last entry behaves differently: the group is
        // still delivered and placed, yet the read ends in a conversion error.
        QTest::newRow("comma in last group name fails")
            << QByteArray("GR:3,Family/7,Wo,rk") << QByteArray("AC:") << u"Family; Wo,rk"_s << true;
        // Both contacts name group 5 and both go to the first node with that number; the second
        // node stays empty and shows no count.
        QTest::newRow("same group number twice")
            << QByteArray("GR:5,First/5,Second/") << QByteArray("AC:5,A,0,V,p1,0/5,B,0,V,p2,0")
            << u"First (2); -A[p1]; -B[p2]; Second"_s << false;
        // Ghost is read first but displayed last, because Family already stands at the root when
        // the contacts are placed.
        QTest::newRow("unknown group goes to the root")
            << QByteArray("GR:3,Family/") << QByteArray("AC:9,Ghost,0,V,g1,0/3,Kim,0,V,k1,0")
            << u"Family (1); -Kim[k1]; Ghost[g1]"_s << false;
        QTest::newRow("contacts with no groups at all")
            << QByteArray("GR:") << QByteArray("AC:4,Kim,0,V,k1,0") << u"Kim[k1]"_s << false;
        QTest::newRow("bad group number keeps earlier groups")
            << QByteArray("GR:3,Family/x,Work/") << QByteArray("AC:") << u"Family"_s << true;
        // The flag is the last field of an entry, so the z stops Lee before he is delivered, and
        // Park behind him is never reached.
        QTest::newRow("bad flag keeps earlier contacts")
            << QByteArray("GR:3,Family/") << QByteArray("AC:3,Kim,0,V,k1,0/3,Lee,0,V,l1,z/3,Park,0,V,p1,0")
            << u"Family (1); -Kim[k1]"_s << true;
        QTest::newRow("bad contact group number")
            << QByteArray("GR:") << QByteArray("AC:0,Kim,0,V,k1,0/a,Lee,0,V,l1,0") << u"Kim[k1]"_s << true;
        // Field searches run past "/": a short entry borrows fields of the next one.
        QTest::newRow("short entry reads into the next")
            << QByteArray("GR:") << QByteArray("AC:0,Kim,010/1,2,3,4/") << u"Kim[3]"_s << false;
    }

    void payloads()
    {
        QFETCH(QByteArray, groups);
        QFETCH(QByteArray, contacts);
        QFETCH(QString, tree);
        QFETCH(bool, failed);

        // Declared ahead of the tree that is constructed with it, so it is destroyed after the
        // tree; keep this order in the other tests too.
        std::mutex lock;
        ContactTree view(lock);
        // The build runs inside this comparison and fills the tree that the checks below inspect,
        // so it has to stay first.
        QCOMPARE(build(view, groups, contacts), failed);
        QCOMPARE(describe(view), tree);
        // The count invariant holds whatever the input.
        for (ContactNode *node : view.nodesInOrder())
            if (const AGroup *group = node->Data.group())
                QCOMPARE(group->Count, node->childCount());
    }

    void userAddResult_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("failed");
        // The first comma alone separates code from value, hence "10,05,07" gives code 10 and
        // value "05,07".
        QTest::newRow("code and value") << QByteArray("P:0,ab12") << QByteArray("0") << QByteArray("ab12") << false;
        QTest::newRow("value keeps its commas")
            << QByteArray("P:10,05,07") << QByteArray("10") << QByteArray("05,07") << false;
        QTest::newRow("code alone") << QByteArray("P:13") << QByteArray("13") << QByteArray() << false;
        QTest::newRow("trimmed") << QByteArray(" P:12\r\n") << QByteArray("12") << QByteArray() << false;
        QTest::newRow("no code") << QByteArray("P:") << QByteArray() << QByteArray() << true;
        QTest::newRow("empty code before a value") << QByteArray("P:,x") << QByteArray() << QByteArray() << true;
        // Whether a value is required depends on the code: 13 and 12 may stand alone, while 0 and
        // 10 without a value are errors.
        QTest::newRow("registered without port") << QByteArray("P:0") << QByteArray() << QByteArray() << true;
        QTest::newRow("virtual number empty") << QByteArray("P:10,") << QByteArray() << QByteArray() << true;
    }

    void userAddResult()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, code);
        QFETCH(QByteArray, value);
        QFETCH(bool, failed);
        try {
            const UserAddResult result = readUserAddResult(line);
            // Catches a row that should have thrown but returned normally; the catch block checks
            // the opposite case.
            QVERIFY(!failed);
            QCOMPARE(result.code, code);
            QCOMPARE(result.value, value);
        } catch (const ConversionError &) {
            QVERIFY(failed);
        }
    }

    void groupAddResult_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("number"); // -1: a conversion error
        QTest::newRow("number") << QByteArray("GG:15") << 15;
        QTest::newRow("trimmed") << QByteArray("GG:7 \r\n") << 7;
        QTest::newRow("empty") << QByteArray("GG:") << -1;
        QTest::newRow("not a number") << QByteArray("GG:1a") << -1;
        // 2147483648 is one more than the largest 32-bit int, 2147483647, and must be refused
        // rather than wrap to a negative number.
        QTest::newRow("over 32 bits") << QByteArray("GG:2147483648") << -1;
    }

    void groupAddResult()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, number);
        try {
            QCOMPARE(readGroupAddResult(line), number);
        } catch (const ConversionError &) {
            QCOMPARE(number, -1);
        }
    }

    void recordsCarryEveryField()
    {
        std::mutex lock;
        ContactTree view(lock);
        // The names are code page 949 bytes. The record must keep them unchanged, while the node's
        // text shows them decoded.
        build(view, "GR:7,\xc4\xa3\xb1\xb8/", "AC:7,\xb1\xe8,01012345678,0505551234,ab12,3");
        ContactNode *node = view.FindContactByPort("ab12");
        // Stops the test on a failed lookup before the node is dereferenced below.
        QVERIFY(node);
        const ABuddy *b = node->Data.buddy();
        QCOMPARE(b->GroupNum, 7);
        QCOMPARE(b->NickName, QByteArray("\xb1\xe8"));
        QCOMPARE(b->Phone, QByteArray("01012345678"));
        QCOMPARE(b->VtNumber, QByteArray("0505551234"));
        QCOMPARE(b->ListFlag, 3);
        QCOMPARE(node->text(0), u"김"_s);
        QCOMPARE(view.topLevelItem(0)->text(0), u"친구 (1)"_s);
    }

    void lookupAndClear()
    {
        std::mutex lock;
        ContactTree view(lock);
        // X goes under B, Y under A and Z to the root, so display order is Y, X, Z although the
        // line lists X first. X and Z share the port "Port", which differs from Y's "port" only in
        // case.
        build(view, "GR:1,A/2,B/", "AC:2,X,0,V,Port,0/1,Y,0,V,port,0/0,Z,0,V,Port,0");
        // Display order, exact bytes: the B child comes after A's child.
        QCOMPARE(view.FindContactByPort("Port")->text(0), u"X"_s);
        QCOMPARE(view.FindContactByPort("port")->text(0), u"Y"_s);
        QVERIFY(!view.FindContactByPort("POR"));
        QStringList names;
        for (ContactNode *n : view.contactsInOrder())
            names.append(n->text(0));
        QCOMPARE(names, (QStringList{u"Y"_s, u"X"_s, u"Z"_s}));

        view.ClearContactTree();
        QCOMPARE(view.topLevelItemCount(), 0);
        QVERIFY(!view.FindContactByPort("Port"));
        QVERIFY(!view.selectedNode());
        QCOMPARE(view.groupCount(), 0);
        QCOMPARE(view.contactCount(), 0);
    }

    void repeatedPortFindsTheFirstShown()
    {
        // Placed in the order X, W, Z, shown in the order W, X, Z: the lookup
        // follows what is shown, also after a delete and a move.
        std::mutex lock;
        ContactTree view(lock);
        build(view, "GR:1,A/2,B/", "AC:2,X,0,V,p,0/1,W,0,V,p,0/0,Z,0,V,p,0");
        QCOMPARE(view.FindContactByPort("p")->text(0), u"W"_s);
        // With W gone the next node shown with port p is X under B, ahead of Z at the root.
        view.removeContact(view.FindContactByPort("p"));
        QCOMPARE(view.FindContactByPort("p")->text(0), u"X"_s);
        ContactNode *z = view.contactsInOrder().last();
        // Top-level item 0 is group A. Z now sits above B and its child X, so the same lookup
        // switches from X to Z without any port having changed.
        view.moveContact(z, static_cast<ContactNode *>(view.topLevelItem(0)));
        QCOMPARE(view.FindContactByPort("p")->text(0), u"Z"_s);
        view.removeContact(view.FindContactByPort("p"));
        // The lookup is repeated for each removal because the previous call took the node it found
        // out of the tree: first Z goes, then X.
        view.removeContact(view.FindContactByPort("p"));
        QVERIFY(!view.FindContactByPort("p"));
        QCOMPARE(view.contactCount(), 0);

        // A group's number finds its first node until that one is deleted.
        build(view, "GR:5,First/5,Second/", "AC:");
        // Groups A and B are still there from the first build, so index 2 is First. Once it is
        // removed, number 5 leads to Second, which receives N.
        view.removeGroup(static_cast<ContactNode *>(view.topLevelItem(2)));
        view.addContact(ABuddy{5, "N", "0", "V", "q", 0});
        QCOMPARE(describe(view), u"A; B; Second (1); -N[q]"_s);
    }

    void rowsLookAsTheStyleDrawsThem()
    {
        // The tree draws its rows itself; each must match the style's own
        // drawing, elision and markup-looking names included, also after the
        // width or a name changes.
        std::mutex lock;
        ContactTree view(lock);
        view.addGroup(AGroup{1, 0, "친구"});
        view.addContact(ABuddy{1, "<b>굵게</b>", "0", "V", "p1", 0});
        ContactNode *renamed = view.addContact(ABuddy{1, "아주 긴 대화명이 잘려서 보이는 사람", "0", "V", "p2", 0});
        view.addContact(ABuddy{0, "밖", "0", "V", "p3", 0});
        // Child rows are painted only under expanded groups, so without this the contacts in the
        // group would not be compared.
        view.expandAll();
        view.setCurrentItem(renamed);
        // Paints the same view through a plain style delegate. The tree's own delegate is put back
        // before returning, since the view does not own the delegates it is given and would
        // otherwise point at the destroyed local one.
        const auto styleDrawn = [&] {
            QAbstractItemDelegate *own = view.itemDelegate();
            QStyledItemDelegate plain;
            view.setItemDelegate(&plain);
            const QImage image = view.grab().toImage();
            view.setItemDelegate(own);
            return image;
        };
        // Going back to 300 after 90 shows whether a text shortened for the narrow width is
        // wrongly kept for the wide one; the final 40 combines a new width with a new name.
        for (const int width : {300, 90, 300, 40}) {
            view.resize(width, 120);
            if (width == 40)
                renamed->setText(0, u"다른 이름"_s);
            const QImage own = view.grab().toImage();
            QVERIFY2(own == styleDrawn(), qPrintable(u"width %1"_s.arg(width)));
        }
    }
};

// Supplies a main that creates the application object before any widget is built. The moc include
// after it is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestContactTree)
#include "tst_contacttree.moc"
