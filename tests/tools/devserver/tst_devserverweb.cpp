// The stand-in's HTTP port: web host pages, ring tones, the phone simulator
// and the update folder.
#include "DevServerFixture.h"
#include "HttpFetch.h"
#include "LineClient.h"

#include "common/Cp949.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>

class TestDevServerWeb : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pages_data();
    void pages();
    void emoticonsHandTextBack();
    void ringTones();
    void updateFolder_data();
    void updateFolder();
    void signUp_data();
    void signUp();
    void findAccount();
    void recharge();
    void reservedSendsNeedThePassword();
    void phoneSimulatorAnswers();
};

void TestDevServerWeb::pages_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("contains");
    QTest::newRow("home") << QStringLiteral("/") << 200 << QStringLiteral("<title>Brastovel 메신저</title>");
    QTest::newRow("sign-up") << QStringLiteral("/zuserform.asp") << 200 << QStringLiteral("회원가입");
    QTest::newRow("find account") << QStringLiteral("/zuserchk.asp") << 200 << QStringLiteral("아이디, 암호 찾기");
    QTest::newRow("help") << QStringLiteral("/messenger/znewhelp.asp?uid=alice") << 200
                          << QStringLiteral("alice님");
    // The client sends user ids as percent-encoded code page 949 bytes.
    QTest::newRow("help, Korean id") << QStringLiteral("/messenger/znewhelp.asp?uid=%B9%CE%C1%F6") << 200
                                     << QStringLiteral("민지님");
    QTest::newRow("help, id with & and +") << QStringLiteral("/messenger/znewhelp.asp?uid=a%26b%2Bc") << 200
                                           << QStringLiteral("a&amp;b+c님");
    QTest::newRow("reserved sends, Korean id") << QStringLiteral("/messenger/zpreen_msg.asp?usid=%B9%CE%C1%F6") << 200
                                               << QStringLiteral("name=\"UserID\" value=\"민지\"");
    QTest::newRow("reserved sends") << QStringLiteral("/messenger/zpreen_msg.asp?usid=alice") << 200
                                    << QStringLiteral("name=\"UserID\" value=\"alice\"");
    QTest::newRow("phone simulator") << QStringLiteral("/phone") << 200
                                     << QStringLiteral("/phone?number=01020000003");
    QTest::newRow("unknown") << QStringLiteral("/nothing.asp") << 404 << QString();
}

void TestDevServerWeb::pages()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, contains);
    DevServerFixture fixture;
    const HttpResult page = httpGet(fixture.httpPort(), path);
    QCOMPARE(page.status, status);
    QVERIFY2(page.text().contains(contains), qPrintable(page.text()));
    if (status == 200)
        QCOMPARE(page.contentType, QByteArray("text/html; charset=utf-8"));
}

void TestDevServerWeb::emoticonsHandTextBack()
{
    DevServerFixture fixture;
    const QString page = httpGet(fixture.httpPort(), QStringLiteral("/messenger/zimo_msg.asp?usid=alice&port=501")).text();
    static const QRegularExpression link(QStringLiteral("href=\"(brastovel:[^\"]*)\""));
    int links = 0;
    for (auto it = link.globalMatch(page); it.hasNext(); ++links) {
        const QString href = it.next().captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        QVERIFY2(href.startsWith(QStringLiteral("brastovel:text?")), qPrintable(href));
        const QUrlQuery query(href.mid(href.indexOf(QLatin1Char('?')) + 1));
        QCOMPARE(query.queryItemValue(QStringLiteral("port")), QStringLiteral("501"));
        const QString text = query.queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded);
        QVERIFY(!text.isEmpty());
        QVERIFY2(Cp949::canEncode(text), qPrintable(text));
    }
    QVERIFY(links >= 10);
    QVERIFY(page.contains(QStringLiteral("href=\"brastovel:text?port=501&amp;text=%E3%85%8B%E3%85%8B%E3%85%8B\"")));
}

void TestDevServerWeb::ringTones()
{
    DevServerFixture fixture;
    const QString page = httpGet(fixture.httpPort(), QStringLiteral("/messenger/zoption_msg.asp?usid=alice")).text();
    QVERIFY(page.contains(QStringLiteral("href=\"brastovel:sound?file=Alarm.wav\"")));

    const HttpResult alarm = httpGet(fixture.httpPort(), QStringLiteral("/bell/Alarm.wav"));
    QCOMPARE(alarm.status, 200);
    QCOMPARE(alarm.contentType, QByteArray("audio/wav"));
    QVERIFY(alarm.body.startsWith("RIFF"));
    QCOMPARE(alarm.body.mid(8, 8), QByteArray("WAVEfmt "));
    QVERIFY(alarm.body.size() > 10000);

    const HttpResult head = httpGet(fixture.httpPort(), QStringLiteral("/bell/Alarm.wav"), "bytes=0-3");
    QCOMPARE(head.status, 206);
    QCOMPARE(head.body, QByteArray("RIFF"));
    QCOMPARE(head.contentRange, "bytes 0-3/" + QByteArray::number(alarm.body.size()));
    const HttpResult tail = httpGet(fixture.httpPort(), QStringLiteral("/bell/Alarm.wav"), "bytes=-2");
    QCOMPARE(tail.body, alarm.body.right(2));

    for (const QString &name : {QStringLiteral("Ding.wav"), QStringLiteral("Chime.wav"), QStringLiteral("Bell.wav")}) {
        QVERIFY(page.contains(QStringLiteral("brastovel:sound?file=") + name));
        QVERIFY(httpGet(fixture.httpPort(), QStringLiteral("/bell/") + name).body.startsWith("RIFF"));
    }
    QCOMPARE(httpGet(fixture.httpPort(), QStringLiteral("/bell/Missing.wav")).status, 404);
}

void TestDevServerWeb::updateFolder_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("manifest") << QStringLiteral("/brastovel/filelist.txt") << 200 << QByteArray("1.0.1.2,\r\n");
    QTest::newRow("archive") << QStringLiteral("/brastovel/brastovel.zip") << 200 << QByteArray("PK\x03\x04\x00\xff", 6);
    QTest::newRow("missing") << QStringLiteral("/brastovel/other.zip") << 404 << QByteArray();
    QTest::newRow("outside the folder") << QStringLiteral("/brastovel/..%2Fdevserver.json") << 404 << QByteArray();
    QTest::newRow("hidden file") << QStringLiteral("/brastovel/.secret") << 404 << QByteArray();
}

void TestDevServerWeb::updateFolder()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    DevServerFixture fixture;
    const QDir update(QDir(fixture.dataFolder()).filePath(QStringLiteral("update")));
    QFile archive(update.filePath(QStringLiteral("brastovel.zip")));
    QVERIFY(archive.open(QIODevice::WriteOnly));
    archive.write(QByteArray("PK\x03\x04\x00\xff", 6));
    archive.close();
    QFile hidden(update.filePath(QStringLiteral(".secret")));
    QVERIFY(hidden.open(QIODevice::WriteOnly));
    hidden.close();

    const HttpResult result = httpGet(fixture.httpPort(), path);
    QCOMPARE(result.status, status);
    if (status == 200)
        QCOMPARE(result.body, body);
}

void TestDevServerWeb::signUp_data()
{
    QTest::addColumn<QByteArray>("form");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("created");
    QTest::newRow("new account") << QByteArray("UserID=carol&Password=carol-pw&Password2=carol-pw&Phone=01020000077")
                                 << QStringLiteral("가입을 축하합니다") << true;
    QTest::newRow("Korean user id") << QByteArray("UserID=%EC%BA%90%EB%A1%A4&Password=carol-pw&Password2=carol-pw&Phone=01020000077")
                                    << QStringLiteral("캐롤님, 가입을 축하합니다") << true;
    QTest::newRow("user id taken") << QByteArray("UserID=alice&Password=carol-pw&Password2=carol-pw&Phone=01020000077")
                                   << QStringLiteral("이미 사용 중인 아이디입니다.") << false;
    QTest::newRow("phone taken") << QByteArray("UserID=carol&Password=carol-pw&Password2=carol-pw&Phone=01020000002")
                                 << QStringLiteral("이미 가입된 핸드폰 번호입니다.") << false;
    QTest::newRow("passwords differ") << QByteArray("UserID=carol&Password=carol-pw&Password2=carol-px&Phone=01020000077")
                                      << QStringLiteral("비밀번호 확인이 일치하지 않습니다.") << false;
    QTest::newRow("not a mobile number") << QByteArray("UserID=carol&Password=carol-pw&Password2=carol-pw&Phone=0212345678")
                                         << QStringLiteral("핸드폰 번호를") << false;
    QTest::newRow("comma in user id") << QByteArray("UserID=ca%2Crol&Password=carol-pw&Password2=carol-pw&Phone=01020000077")
                                      << QStringLiteral("아이디는") << false;
}

void TestDevServerWeb::signUp()
{
    QFETCH(QByteArray, form);
    QFETCH(QString, message);
    QFETCH(bool, created);
    DevServerFixture fixture;
    const HttpResult page = httpPost(fixture.httpPort(), QStringLiteral("/zuserform.asp"), form);
    QCOMPARE(page.status, 200);
    QVERIFY2(page.text().contains(message), qPrintable(page.text()));

    const QByteArray userid = QUrlQuery(QString::fromLatin1(form))
                                  .queryItemValue(QStringLiteral("UserID"), QUrl::FullyDecoded) == QStringLiteral("캐롤")
        ? Cp949::encode(u"캐롤")
        : QByteArray("carol");
    LineClient client(fixture.port());
    client.send("LO:" + userid + ",carol-pw");
    if (!created) {
        QVERIFY(client.next().startsWith("R:n"));
        return;
    }
    QCOMPARE(client.next(), QByteArray("R:ak"));
    client.send("RC:");
    QCOMPARE(client.next(), QByteArray("RV:10"));
    // Stored as a salted hash, never as typed.
    const QString stored = fixture.dataOnDisk().value(u"accounts").toArray().last().toObject()
                               .value(u"passwordHash").toString();
    QVERIFY2(stored.startsWith(QStringLiteral("$argon2id$")) && !stored.contains(QStringLiteral("carol-pw")),
             qPrintable(stored));
}

void TestDevServerWeb::findAccount()
{
    DevServerFixture fixture;
    const QString page = httpPost(fixture.httpPort(), QStringLiteral("/zuserchk.asp"), "Phone=01020000002").text();
    QVERIFY(page.contains(QStringLiteral("가입하신 핸드폰으로 아이디를 보내 드렸습니다.")));
    QVERIFY(!page.contains(QStringLiteral("bob")));
    QVERIFY(httpGet(fixture.httpPort(), QStringLiteral("/phone?number=01020000002"))
                .text().contains(QStringLiteral("[Brastovel] 가입하신 아이디는 bob 입니다.")));
    QVERIFY(httpPost(fixture.httpPort(), QStringLiteral("/zuserchk.asp"), "Phone=01020000099")
                .text().contains(QStringLiteral("해당 번호로 가입한 아이디가 없습니다.")));
}

void TestDevServerWeb::recharge()
{
    DevServerFixture fixture;
    // What the client posts when it opens the page.
    const HttpResult opened = httpPost(fixture.httpPort(), QStringLiteral("/zaddpay.asp"), "UserID=alice&Action=Log-in");
    QCOMPARE(opened.status, 200);
    QVERIFY(opened.text().contains(QStringLiteral("name=\"UserID\" value=\"alice\"")));
    const HttpResult korean =
        httpPost(fixture.httpPort(), QStringLiteral("/zaddpay.asp"), "UserID=%B9%CE%C1%F6&Action=Log-in");
    QVERIFY(korean.text().contains(QStringLiteral("name=\"UserID\" value=\"민지\"")));

    const HttpResult refused = httpPost(fixture.httpPort(), QStringLiteral("/zaddpay.asp"),
                                        "UserID=alice&Password=wrong&Count=100&Action=Charge");
    QVERIFY(refused.text().contains(QStringLiteral("아이디 또는 비밀번호가 틀립니다.")));
    const HttpResult charged = httpPost(fixture.httpPort(), QStringLiteral("/zaddpay.asp"),
                                        "UserID=alice&Password=alice-pw&Count=100&Action=Charge");
    QVERIFY2(charged.text().contains(QStringLiteral("현재 충전 건수는 150건 입니다.")), qPrintable(charged.text()));

    auto alice = fixture.signedIn("alice", "alice-pw");
    alice->send("RC:");
    QCOMPARE(alice->next(), QByteArray("RV:150"));
}

void TestDevServerWeb::reservedSendsNeedThePassword()
{
    DevServerFixture fixture;
    fixture.setClock(QDateTime(QDate(2026, 3, 7), QTime(14, 0)));
    auto alice = fixture.signedIn("alice", "alice-pw");
    alice->send("PP:0,501,01020000009:2026,3,7,14,5:" + Cp949::encode(u"회의{}3층"));
    QCOMPARE(alice->next(), QByteArray("R:ak"));

    const auto page = [&fixture] {
        return httpPost(fixture.httpPort(), QStringLiteral("/messenger/zpreen_msg.asp"),
                        "UserID=alice&Password=alice-pw")
            .text();
    };
    const QString row = QStringLiteral("<td>2026-3-7 14:5</td><td>밥(01020000002), 01020000009</td><td>회의<br>3층</td>");
    const QString shown = page();
    QVERIFY2(shown.contains(row + QStringLiteral("<td>대기 중</td>")), qPrintable(shown));
    fixture.setClock(QDateTime(QDate(2026, 3, 7), QTime(14, 6)));
    QTRY_VERIFY2(page().contains(row + QStringLiteral("<td>전송 완료 (2026-03-07T14:06:00)</td>")), qPrintable(page()));
    const QString refused = httpPost(fixture.httpPort(), QStringLiteral("/messenger/zpreen_msg.asp"),
                                     "UserID=alice&Password=bob,pw").text();
    QVERIFY(!refused.contains(QStringLiteral("회의")));
    QVERIFY(!httpGet(fixture.httpPort(), QStringLiteral("/messenger/zpreen_msg.asp?usid=alice")).text().contains(QStringLiteral("회의")));
}

void TestDevServerWeb::phoneSimulatorAnswers()
{
    DevServerFixture fixture;
    auto alice = fixture.signedIn("alice", "alice-pw");
    alice->send("H:502:" + Cp949::encode(u"엄마, 어디야?"));
    alice->send("RC:");
    QCOMPARE(alice->next(), QByteArray("RV:49"));

    const HttpResult inbox = httpGet(fixture.httpPort(), QStringLiteral("/phone?number=01020000003"));
    QVERIFY(inbox.text().contains(QStringLiteral("엄마, 어디야?")));
    QVERIFY(inbox.text().contains(QStringLiteral("<option>alice</option>")));

    // 집이야 + CR LF + 왜?
    const HttpResult answered = httpPost(fixture.httpPort(), QStringLiteral("/phone?number=01020000003"),
                                         "userid=alice&text=%EC%A7%91%EC%9D%B4%EC%95%BC%0D%0A%EC%99%9C%3F");
    QVERIFY(answered.text().contains(QStringLiteral("메신저로 전달되었습니다.")));
    QCOMPARE(alice->next(), "H:502:" + Cp949::encode(u"집이야<br>왜?"));

    const HttpResult notAContact = httpPost(fixture.httpPort(), QStringLiteral("/phone?number=01020000003"),
                                            "userid=bob&text=hi");
    QVERIFY(notAContact.text().contains(QStringLiteral("대화상대가 아닙니다")));
    const HttpResult signedOut = httpPost(fixture.httpPort(), QStringLiteral("/phone?number=01020000001"),
                                          "userid=bob&text=hi");
    QVERIFY(signedOut.text().contains(QStringLiteral("로그인하지 않았습니다")));
    QVERIFY(alice->quietFor(100));
}

QTEST_GUILESS_MAIN(TestDevServerWeb)
#include "tst_devserverweb.moc"
