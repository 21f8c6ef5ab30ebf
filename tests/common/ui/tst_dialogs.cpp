#include "common/ui/Application.h"
#include "common/ui/Dialogs.h"

#include <QEvent>
#include <QTest>
#include <stdexcept>

namespace {

class ThrowingHandler : public QObject
{
protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("대화상대를 찾을 수 없습니다.");
        return QObject::event(e);
    }
};

} // namespace

class TestDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { Dialogs::Script::clear(); }

    void scriptedAnswersAreUsedInOrderAndRecorded()
    {
        Dialogs::Script::answer(QMessageBox::No);
        Dialogs::Script::answer(QMessageBox::Yes);
        Dialogs::Script::type(u"새 그룹"_qs);
        Dialogs::Script::type(std::nullopt);

        QCOMPARE(Dialogs::message(nullptr, Dialogs::Icon::Information, u"종료?"_qs,
                                  QMessageBox::Yes | QMessageBox::No),
                 QMessageBox::No);
        QCOMPARE(Dialogs::message(nullptr, Dialogs::Icon::Critical, u"오류"_qs), QMessageBox::Yes);
        QCOMPARE(Dialogs::getText(nullptr, u"그룹"_qs, u"이름"_qs), std::optional<QString>(u"새 그룹"_qs));
        QCOMPARE(Dialogs::getText(nullptr, u"그룹"_qs, u"이름"_qs), std::nullopt);

        const QList<Dialogs::Shown> shown = Dialogs::Script::shown();
        QCOMPARE(shown.size(), 4);
        QCOMPARE(shown[0].text, u"종료?"_qs);
        QCOMPARE(shown[0].buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(shown[1].icon, Dialogs::Icon::Critical);
        QCOMPARE(shown[2].kind, Dialogs::Shown::Kind::TextInput);
        QCOMPARE(shown[2].text, u"이름"_qs);
    }

    void escapedFailureGoesToErrorBox()
    {
        Dialogs::Script::answer(QMessageBox::Ok);
        ThrowingHandler handler;
        QCoreApplication::postEvent(&handler, new QEvent(QEvent::User));
        QCoreApplication::sendPostedEvents(&handler);
        const QList<Dialogs::Shown> shown = Dialogs::Script::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].icon, Dialogs::Icon::Critical);
        QCOMPARE(shown[0].text, u"대화상대를 찾을 수 없습니다."_qs);
    }

    void runGuardedReportsFailure()
    {
        Dialogs::Script::answer(QMessageBox::Ok);
        QVERIFY(runGuarded([] {}));
        QVERIFY(!runGuarded([] { throw std::runtime_error("boom"); }));
        QCOMPARE(Dialogs::Script::shown().size(), 1);
        QCOMPARE(Dialogs::Script::shown()[0].text, u"boom"_qs);
    }
};

int main(int argc, char **argv)
{
    Application app(argc, argv);
    TestDialogs test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_dialogs.moc"
