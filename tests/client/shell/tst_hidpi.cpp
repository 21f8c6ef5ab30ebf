#include "client/contacts/ContactTree.h"
#include "client/conversations/ConversationContext.h"
#include "client/conversations/TSessionForm.h"
#include "client/groupsend/TGroupSend.h"
#include "client/messaging/TBRV.h"
#include "client/options/TAboutForm.h"
#include "client/settings/ClientSettings.h"
#include "client/shell/TMainForm.h"
#include "tests/support/ClientTestMain.h"
#include "tests/support/Named.h"
#include "tests/support/Screenshot.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Whether every opaque pixel of art appears unchanged somewhere in shot. A
// widget that scales its picture (a 1x picture blown up, or a 2x one drawn
// into device pixels of another size) smears those pixels and is not found.
bool containsUnscaled(const QImage &shot, const QImage &art)
{
    const QImage s = shot.convertToFormat(QImage::Format_ARGB32);
    const QImage a = art.convertToFormat(QImage::Format_ARGB32);
    const auto near = [](QRgb x, QRgb y) {
        return qAbs(qRed(x) - qRed(y)) <= 2 && qAbs(qGreen(x) - qGreen(y)) <= 2 && qAbs(qBlue(x) - qBlue(y)) <= 2;
    };
    for (int top = 0; top + a.height() <= s.height(); ++top) {
        for (int left = 0; left + a.width() <= s.width(); ++left) {
            bool same = true;
            for (int y = 0; same && y < a.height(); ++y)
                for (int x = 0; same && x < a.width(); ++x) {
                    const QRgb want = a.pixel(x, y);
                    same = qAlpha(want) < 255 || near(want, s.pixel(left + x, top + y));
                }
            if (same)
                return true;
        }
    }
    return false;
}

// The widget's icon at its logical size comes from art of twice that size and
// is drawn pixel for pixel into the widget.
void checkSharp(QWidget *widget, const QIcon &icon, QSize logical, QIcon::Mode mode = QIcon::Normal)
{
    QVERIFY(widget);
    const QPixmap art = icon.pixmap(logical, widget->devicePixelRatioF(), mode);
    QCOMPARE(art.devicePixelRatio(), 2.0);
    QCOMPARE(art.size(), logical * 2);
    const QPixmap shot = widget->grab();
    QCOMPARE(shot.devicePixelRatio(), 2.0);
    QVERIFY2(containsUnscaled(shot.toImage(), art.toImage()), qPrintable(widget->objectName()));
}

} // namespace

class TestHiDpi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void screenIsScaledByTwo() { QCOMPARE(qApp->devicePixelRatio(), 2.0); }

    void treeIconsAndLogo()
    {
        TMainForm form({u"/noau"_s});
        auto *tree = named<ContactTree>(form, "TVuserlist");
        AGroup group;
        group.GroupNum = 3;
        group.GroupName = "Family";
        tree->addGroup(group);
        ABuddy contact;
        contact.GroupNum = 3;
        contact.NickName = "Kim";
        contact.UserPort = "ab12";
        tree->addContact(contact);
        tree->expandAll();
        tree->clearSelection(); // a selected icon is drawn tinted
        tree->setCurrentItem(nullptr);
        form.resize(260, 300);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        QTreeWidgetItem *groupNode = tree->topLevelItem(0);
        checkSharp(tree->viewport(), groupNode->icon(0), tree->iconSize());
        checkSharp(tree->viewport(), groupNode->child(0)->icon(0), tree->iconSize());
        // The signed-out picture below the tree.
        const auto *logo = named<QLabel>(form, "Image1");
        QCOMPARE(logo->pixmap().devicePixelRatio(), 2.0);
        QCOMPARE(logo->pixmap().size(), QSize(64, 64));
        // The window manager is handed pictures for a taskbar scaled by two.
        QVERIFY(form.windowIcon().availableSizes().contains(QSize(128, 128)));
        QVERIFY(saveScreenshot(form, u"hidpi-main"_s));
    }

    void banner()
    {
        TAboutForm box(nullptr, QUrl(u"http://127.0.0.1:8080/"_s));
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        checkSharp(box.spSkinLinkImage1, box.spSkinLinkImage1->icon(), QSize(216, 49),
                   box.spSkinLinkImage1->hasFocus() ? QIcon::Active : QIcon::Normal);
        QVERIFY(saveScreenshot(box, u"hidpi-about"_s));
    }

    void emoticonButtons()
    {
        TBRV connection(nullptr);
        ClientSettings settings;
        ConversationContext context{connection, settings, {}, {}, {}, nullptr, nullptr,
                                    nullptr,    {},       {}, {}, {}, {},      {}};
        TSessionForm conversation(context);
        conversation.show();
        QVERIFY(QTest::qWaitForWindowExposed(&conversation));
        QPushButton *button = conversation.ImtBtn;
        checkSharp(button, button->icon(), button->iconSize(), button->isEnabled() ? QIcon::Normal : QIcon::Disabled);

        TGroupSend groupSend(
            connection, [](const QByteArray &) { return false; }, [] { return QDateTime::currentDateTime(); });
        groupSend.show();
        QVERIFY(QTest::qWaitForWindowExposed(&groupSend));
        checkSharp(groupSend.Button3, groupSend.Button3->icon(), groupSend.Button3->iconSize());
    }
};

int main(int argc, char **argv)
{
    // As on a screen scaled by two; read when the application starts.
    qputenv("QT_SCALE_FACTOR", "2");
    return clientTestMain<TestHiDpi>(argc, argv);
}

#include "tst_hidpi.moc"
