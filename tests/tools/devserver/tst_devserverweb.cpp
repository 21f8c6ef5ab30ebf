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

using namespace Qt::StringLiterals;

namespace {

// What a request made by hand should have changed.
enum class Change { Text, Recharge, FindId, SignUp, None };

} // namespace

// Lets Change be used as a test data column and fetched with QFETCH. The macro specialises a Qt
// template and so has to stand at global scope, which is why the unnamed namespace is closed
// before it and opened again after it.
Q_DECLARE_METATYPE(Change)

namespace {

// The sign-up code last sent to the phone, as its simulator shows it.
QByteArray sentCode(quint16 httpPort, const QString &phone)
{
    // The group captures just the six digits; the Korean words around them must match the text the
    // server sends.
    static const QRegularExpression code(u"가입 인증번호는 (\\d{6}) 입니다"_s);
    const QString inbox = httpGet(httpPort, u"/phone?number="_s + phone).text();
    QString last;
    // Walks through the matches and keeps the last one on the page. With no code in the inbox the
    // result is empty, so callers that index into it check the size first.
    for (auto it = code.globalMatch(inbox); it.hasNext();)
        last = it.next().captured(1);
    return last.toLatin1();
}

} // namespace

// Each test starts a server of its own, so accounts, balances and inboxes begin the same and no
// test depends on another. Requests go to the HTTP port, and where a page should have changed
// something, the result is read back elsewhere: over the messaging port, from the phone
// simulator's inbox or from the data on disk.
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
    void signUpProvesTheNumber_data();
    void signUpProvesTheNumber();
    void findAccount();
    void recharge();
    void reservedSendsNeedThePassword();
    void phoneSimulatorAnswers();
    void changesOnlyFromOwnPages_data();
    void changesOnlyFromOwnPages();
    void phoneListShowsNumbersAsTheyAre();
};

void TestDevServerWeb::pages_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("contains");
    QTest::newRow("home") << u"/"_s << 200 << u"<title>Brastovel 메신저</title>"_s;
    QTest::newRow("sign-up") << u"/zuserform.asp"_s << 200 << u"회원가입"_s;
    QTest::newRow("find account") << u"/zuserchk.asp"_s << 200 << u"아이디, 암호 찾기"_s;
    QTest::newRow("help") << u"/messenger/znewhelp.asp?uid=alice"_s << 200 << u"alice님"_s;
    // The client sends user ids as percent-encoded code page 949 bytes.
    QTest::newRow("help, Korean id") << u"/messenger/znewhelp.asp?uid=%B9%CE%C1%F6"_s << 200 << u"민지님"_s;
    // %26 and %2B decode to & and +. The & must come back escaped for HTML, and the + must stay a
    // plus sign, not turn into a space as a bare + in a form would.
    QTest::newRow("help, id with & and +") << u"/messenger/znewhelp.asp?uid=a%26b%2Bc"_s << 200 << u"a&amp;b+c님"_s;
    // Here the decoded id has to end up in a form field, from where it is posted back together
    // with the password.
    QTest::newRow("reserved sends, Korean id")
        << u"/messenger/zpreen_msg.asp?usid=%B9%CE%C1%F6"_s << 200 << u"name=\"UserID\" value=\"민지\""_s;
    QTest::newRow("reserved sends") << u"/messenger/zpreen_msg.asp?usid=alice"_s << 200
                                    << u"name=\"UserID\" value=\"alice\""_s;
    QTest::newRow("phone simulator") << u"/phone"_s << 200 << u"/phone?number=01020000003"_s;
    // Only the status counts in this row: pages() finds an empty text in whatever page comes back
    // and checks the content type for status 200 alone.
    QTest::newRow("unknown") << u"/nothing.asp"_s << 404 << QString();
}

void TestDevServerWeb::pages()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, contains);
    DevServerFixture fixture;
    const HttpResult page = httpGet(fixture.httpPort(), path);
    QCOMPARE(page.status, status);
    // The whole page is the failure message, so a mismatch shows what the server sent instead.
    QVERIFY2(page.text().contains(contains), qPrintable(page.text()));
    if (status == 200)
        QCOMPARE(page.contentType, QByteArray("text/html; charset=utf-8"));
}

void TestDevServerWeb::emoticonsHandTextBack()
{
    DevServerFixture fixture;
    const QString page = httpGet(fixture.httpPort(), u"/messenger/zimo_msg.asp?usid=alice&port=501"_s).text();
    // Captures the complete link with its scheme, so that a link of the wrong kind fails the
    // startsWith() check below and is not passed over.
    static const QRegularExpression link(u"href=\"(brastovel:[^\"]*)\""_s);
    int links = 0;
    for (auto it = link.globalMatch(page); it.hasNext(); ++links) {
        // Inside an HTML attribute the & between parameters is written &amp;. Unless that is
        // undone first, QUrlQuery would see a parameter named "amp;text" and find no "text".
        const QString href = it.next().captured(1).replace(u"&amp;"_s, u"&"_s);
        QVERIFY2(href.startsWith(u"brastovel:text?"_s), qPrintable(href));
        const QUrlQuery query(href.mid(href.indexOf(QLatin1Char('?')) + 1));
        QCOMPARE(query.queryItemValue(u"port"_s), u"501"_s);
        // FullyDecoded turns every percent sequence into its character; the default decoding may
        // leave some of them as they are.
        const QString text = query.queryItemValue(u"text"_s, QUrl::FullyDecoded);
        QVERIFY(!text.isEmpty());
        // Chat lines carry text in code page 949, so an emoticon outside it could not be sent.
        QVERIFY2(Cp949::canEncode(text), qPrintable(text));
    }
    // Without a lower bound the loop would also pass on a page with no links at all.
    QVERIFY(links >= 10);
    // %E3%85%8B is the UTF-8 form of ㅋ, here three times. Links carry their text in UTF-8, unlike
    // the user ids that the client sends in code page 949.
    QVERIFY(page.contains(u"href=\"brastovel:text?port=501&amp;text=%E3%85%8B%E3%85%8B%E3%85%8B\""_s));
}

void TestDevServerWeb::ringTones()
{
    DevServerFixture fixture;
    const QString page = httpGet(fixture.httpPort(), u"/messenger/zoption_msg.asp?usid=alice"_s).text();
    QVERIFY(page.contains(u"href=\"brastovel:sound?file=Alarm.wav\""_s));

    const HttpResult alarm = httpGet(fixture.httpPort(), u"/bell/Alarm.wav"_s);
    QCOMPARE(alarm.status, 200);
    QCOMPARE(alarm.contentType, QByteArray("audio/wav"));
    QVERIFY(alarm.body.startsWith("RIFF"));
    // A WAV file starts with "RIFF" and a four-byte size, so "WAVE" and the first chunk's name
    // "fmt " fill bytes 8 to 15.
    QCOMPARE(alarm.body.mid(8, 8), QByteArray("WAVEfmt "));
    QVERIFY(alarm.body.size() > 10000);

    // Both ends of a byte range are included, so 0-3 is four bytes, exactly "RIFF". Content-Range
    // then gives the size of the whole file after the slash, not that of the part.
    const HttpResult head = httpGet(fixture.httpPort(), u"/bell/Alarm.wav"_s, "bytes=0-3");
    QCOMPARE(head.status, 206);
    QCOMPARE(head.body, QByteArray("RIFF"));
    QCOMPARE(head.contentRange, "bytes 0-3/" + QByteArray::number(alarm.body.size()));
    // A range without a start counts from the end: -2 asks for the last two bytes.
    const HttpResult tail = httpGet(fixture.httpPort(), u"/bell/Alarm.wav"_s, "bytes=-2");
    QCOMPARE(tail.body, alarm.body.right(2));
    // A start too long for 64 bits lies past the end, not at byte 0.
    QCOMPARE(httpGet(fixture.httpPort(), u"/bell/Alarm.wav"_s, "bytes=" + QByteArray(30, '9') + "-3").status, 416);

    // Each of these names must be both linked on the page and served, so that a link on offer does
    // not lead to a missing file.
    for (const QString &name : {u"Ding.wav"_s, u"Chime.wav"_s, u"Bell.wav"_s}) {
        QVERIFY(page.contains(u"brastovel:sound?file="_s + name));
        QVERIFY(httpGet(fixture.httpPort(), u"/bell/"_s + name).body.startsWith("RIFF"));
    }
    QCOMPARE(httpGet(fixture.httpPort(), u"/bell/Missing.wav"_s).status, 404);
}

void TestDevServerWeb::updateFolder_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // updateFolder() does not write this file itself; it is in place once the fixture is up.
    QTest::newRow("manifest") << u"/brastovel/filelist.txt"_s << 200 << QByteArray("1.0.1.2,\r\n");
    // The length is given because the bytes contain a zero: taken as a C string, the array would
    // end after the four bytes PK\x03\x04.
    QTest::newRow("archive") << u"/brastovel/brastovel.zip"_s << 200 << QByteArray("PK\x03\x04\x00\xff", 6);
    QTest::newRow("missing") << u"/brastovel/other.zip"_s << 404 << QByteArray();
    QTest::newRow("outside the folder") << u"/brastovel/..%2Fdevserver.json"_s << 404 << QByteArray();
    QTest::newRow("hidden file") << u"/brastovel/.secret"_s << 404 << QByteArray();
}

void TestDevServerWeb::updateFolder()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    DevServerFixture fixture;
    // The files are put in place while the server is already running, so it has to look into the
    // folder when a request comes and not just once at the start.
    const QDir update(QDir(fixture.dataFolder()).filePath(u"update"_s));
    QFile archive(update.filePath(u"brastovel.zip"_s));
    QVERIFY(archive.open(QIODevice::WriteOnly));
    archive.write(QByteArray("PK\x03\x04\x00\xff", 6));
    archive.close();
    // The hidden file really exists, so its 404 is due to the name and not to a missing file.
    QFile hidden(update.filePath(u".secret"_s));
    QVERIFY(hidden.open(QIODevice::WriteOnly));
    hidden.close();

    const HttpResult result = httpGet(fixture.httpPort(), path);
    QCOMPARE(result.status, status);
    if (status == 200)
        QCOMPARE(result.body, body);
}

void TestDevServerWeb::signUp_data()
{
    // The forms are written already percent-encoded, as a browser would post them.
    QTest::addColumn<QByteArray>("form");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("created");
    QTest::newRow("new account") << QByteArray("UserID=carol&Password=carol-pw&Password2=carol-pw&Phone=01020000077")
                                 << u"가입을 축하합니다"_s << true;
    // The sign-up form is posted in UTF-8: %EC%BA%90 is 캐 and %EB%A1%A4 is 롤.
    QTest::newRow("Korean user id") << QByteArray(
        "UserID=%EC%BA%90%EB%A1%A4&Password=carol-pw&Password2=carol-pw&Phone=01020000077")
                                    << u"캐롤님, 가입을 축하합니다"_s << true;
    QTest::newRow("user id taken") << QByteArray("UserID=alice&Password=carol-pw&Password2=carol-pw&Phone=01020000077")
                                   << u"이미 사용 중인 아이디입니다."_s << false;
    // 01020000002 is bob's number, as findAccount() shows.
    QTest::newRow("phone taken") << QByteArray("UserID=carol&Password=carol-pw&Password2=carol-pw&Phone=01020000002")
                                 << u"이미 가입된 핸드폰 번호입니다."_s << false;
    // The two passwords differ in their last letter only.
    QTest::newRow("passwords differ") << QByteArray(
        "UserID=carol&Password=carol-pw&Password2=carol-px&Phone=01020000077")
                                      << u"비밀번호 확인이 일치하지 않습니다."_s << false;
    QTest::newRow("not a mobile number") << QByteArray(
        "UserID=carol&Password=carol-pw&Password2=carol-pw&Phone=0212345678")
                                         << u"핸드폰 번호를"_s << false;
    // The sign-in line has the form LO:id,password, so a comma inside the id would shift the
    // border between the two. A password may contain one, as bob's does.
    QTest::newRow("comma in user id") << QByteArray(
        "UserID=ca%2Crol&Password=carol-pw&Password2=carol-pw&Phone=01020000077")
                                      << u"아이디는"_s << false;
}

void TestDevServerWeb::signUp()
{
    QFETCH(QByteArray, form);
    QFETCH(QString, message);
    QFETCH(bool, created);
    DevServerFixture fixture;
    // Both steps go through the same session, because a code is accepted only from the browser
    // that asked for it; signUpProvesTheNumber() covers the other case.
    WebSession browser(fixture.httpPort());
    HttpResult page = browser.submit(u"/zuserform.asp"_s, form);
    QCOMPARE(page.status, 200);
    // A form that is accepted does not make the account yet: the page asks for the code sent to
    // the phone, and the second submit completes the sign-up. A refused form stops at the first
    // page, which then already holds the message.
    if (created) {
        QVERIFY2(page.text().contains(u"인증번호 6자리"_s), qPrintable(page.text()));
        const QString phone = QUrlQuery(QString::fromLatin1(form)).queryItemValue(u"Phone"_s);
        page = browser.submit(u"/zuserform.asp"_s, "Code=" + sentCode(fixture.httpPort(), phone));
    }
    QVERIFY2(page.text().contains(message), qPrintable(page.text()));

    // The form carried the id in UTF-8, but the sign-in line needs it in code page 949. Refused
    // rows try carol as well, who must not exist afterwards.
    const QByteArray userid =
        QUrlQuery(QString::fromLatin1(form)).queryItemValue(u"UserID"_s, QUrl::FullyDecoded) == u"캐롤"_s
            ? Cp949::encode(u"캐롤")
            : QByteArray("carol");
    LineClient client(fixture.port());
    client.send("LO:" + userid + ",carol-pw");
    if (!created) {
        // Only the start of the refusal is compared, so the exact reason is left open here.
        QVERIFY(client.next().startsWith("R:n"));
        return;
    }
    QCOMPARE(client.next(), QByteArray("R:ak"));
    client.send("RC:");
    // A new account starts with 10 messages.
    QCOMPARE(client.next(), QByteArray("RV:10"));
    // Stored as a salted hash, never as typed.
    const QString stored =
        fixture.dataOnDisk().value(u"accounts").toArray().last().toObject().value(u"passwordHash").toString();
    QVERIFY2(stored.startsWith(u"$argon2id$"_s) && !stored.contains(u"carol-pw"_s), qPrintable(stored));
}

void TestDevServerWeb::signUpProvesTheNumber_data()
{
    // "right" and "wrong" codes in the same browser, "late" the right one 11
    // minutes on, "other" the right one from another browser.
    QTest::addColumn<QByteArrayList>("entries");
    QTest::addColumn<bool>("created");
    // Asking for a code must not leave an account behind, even if nothing is ever entered.
    QTest::newRow("no code entered") << QByteArrayList{} << false;
    QTest::newRow("right code") << QByteArrayList{"right"} << true;
    QTest::newRow("wrong, then right") << QByteArrayList{"wrong", "right"} << true;
    // The right code is the fifth try here, the last one allowed. One more wrong entry, as in the
    // next row, uses the code up.
    QTest::newRow("four wrong, then right") << QByteArrayList{"wrong", "wrong", "wrong", "wrong", "right"} << true;
    QTest::newRow("five wrong, then right")
        << QByteArrayList{"wrong", "wrong", "wrong", "wrong", "wrong", "right"} << false;
    QTest::newRow("right code too late") << QByteArrayList{"late"} << false;
    QTest::newRow("right code from another browser") << QByteArrayList{"other"} << false;
}

// Signing up with someone else's number makes no account: the code goes to
// that phone, valid for 10 minutes and 5 tries, in the browser that asked.
void TestDevServerWeb::signUpProvesTheNumber()
{
    QFETCH(QByteArrayList, entries);
    QFETCH(bool, created);
    DevServerFixture fixture;
    const QDateTime start(QDate(2026, 3, 7), QTime(14, 0));
    // The clock is set before the code is asked for, so its ten minutes run from a known time.
    fixture.setClock(start);
    WebSession browser(fixture.httpPort());
    const HttpResult asked =
        browser.submit(u"/zuserform.asp"_s, "UserID=carol&Password=carol-pw&Password2=carol-pw&Phone=01020000077");
    QVERIFY2(asked.text().contains(u"인증번호 6자리"_s), qPrintable(asked.text()));
    const QByteArray code = sentCode(fixture.httpPort(), u"01020000077"_s);
    // Also guards the lines below, which read and write the byte at index 5.
    QCOMPARE(code.size(), 6);
    QByteArray wrong = code;
    // Moves the last digit up by one and wraps 9 round to 0, so 123456 becomes 123457 and 123459
    // becomes 123450. The result always has six digits and always differs from the right code.
    wrong[5] = char('0' + (code[5] - '0' + 1) % 10);

    for (const QByteArray &entry : entries) {
        if (entry == "other") {
            // A fresh session that never asked for a code. It submits the right digits itself, and
            // continue keeps the first browser from entering them as well.
            WebSession other(fixture.httpPort());
            QVERIFY(!other.submit(u"/zuserform.asp"_s, "Code=" + code).text().contains(u"축하합니다"_s));
            continue;
        }
        if (entry == "late")
            fixture.setClock(start.addSecs(11 * 60));
        const HttpResult page = browser.submit(u"/zuserform.asp"_s, "Code=" + (entry == "wrong" ? wrong : code));
        // A wrong or expired code is answered with an ordinary page, so the status says nothing
        // about success; the sign-in below decides.
        QCOMPARE(page.status, 200);
    }
    LineClient carol(fixture.port());
    carol.send("LO:carol,carol-pw");
    QCOMPARE(carol.next(), created ? QByteArray("R:ak") : QByteArray("R:nus"));
}

void TestDevServerWeb::findAccount()
{
    DevServerFixture fixture;
    const QString page = httpPost(fixture.httpPort(), u"/zuserchk.asp"_s, "Phone=01020000002").text();
    QVERIFY(page.contains(u"가입하신 핸드폰으로 아이디를 보내 드렸습니다."_s));
    // Whoever types in a number must not learn the id from the page; it goes only to the phone
    // that owns the number.
    QVERIFY(!page.contains(u"bob"_s));
    QVERIFY(httpGet(fixture.httpPort(), u"/phone?number=01020000002"_s)
                .text()
                .contains(u"[Brastovel] 가입하신 아이디는 bob 입니다."_s));
    QVERIFY(httpPost(fixture.httpPort(), u"/zuserchk.asp"_s, "Phone=01020000099")
                .text()
                .contains(u"해당 번호로 가입한 아이디가 없습니다."_s));
}

void TestDevServerWeb::recharge()
{
    DevServerFixture fixture;
    // What the client posts when it opens the page.
    const HttpResult opened = httpPost(fixture.httpPort(), u"/zaddpay.asp"_s, "UserID=alice&Action=Log-in");
    QCOMPARE(opened.status, 200);
    QVERIFY(opened.text().contains(u"name=\"UserID\" value=\"alice\""_s));
    // The client posts the user id in code page 949 here as well, while the page that comes back
    // is UTF-8.
    const HttpResult korean = httpPost(fixture.httpPort(), u"/zaddpay.asp"_s, "UserID=%B9%CE%C1%F6&Action=Log-in");
    QVERIFY(korean.text().contains(u"name=\"UserID\" value=\"민지\""_s));

    // The refused charge comes first, so the totals below also show that it added nothing: 50 +
    // 100 is 150, while two charges would make 250.
    const HttpResult refused =
        httpPost(fixture.httpPort(), u"/zaddpay.asp"_s, "UserID=alice&Password=wrong&Count=100&Action=Charge");
    QVERIFY(refused.text().contains(u"아이디 또는 비밀번호가 틀립니다."_s));
    const HttpResult charged =
        httpPost(fixture.httpPort(), u"/zaddpay.asp"_s, "UserID=alice&Password=alice-pw&Count=100&Action=Charge");
    QVERIFY2(charged.text().contains(u"현재 충전 건수는 150건 입니다."_s), qPrintable(charged.text()));

    auto alice = fixture.signedIn("alice", "alice-pw");
    alice->send("RC:");
    QCOMPARE(alice->next(), QByteArray("RV:150"));
}

void TestDevServerWeb::reservedSendsNeedThePassword()
{
    DevServerFixture fixture;
    fixture.setClock(QDateTime(QDate(2026, 3, 7), QTime(14, 0)));
    auto alice = fixture.signedIn("alice", "alice-pw");
    // The recipients after the 0 are contact 501 and a plain phone number. {} marks a line break
    // in the text, which the page shows as <br>.
    alice->send("PP:0,501,01020000009:2026,3,7,14,5:" + Cp949::encode(u"회의{}3층"));
    QCOMPARE(alice->next(), QByteArray("R:ak"));

    // Posts the password with each call, since the list is shown only in answer to it, and gets a
    // fresh page every time.
    const auto page = [&fixture] {
        return httpPost(fixture.httpPort(), u"/messenger/zpreen_msg.asp"_s, "UserID=alice&Password=alice-pw").text();
    };
    // The contact appears by name with the number, the plain number by itself. Date and time stand
    // as they were sent, without leading zeros.
    const QString row = u"<td>2026-3-7 14:5</td><td>밥(01020000002), 01020000009</td><td>회의<br>3층</td>"_s;
    const QString shown = page();
    QVERIFY2(shown.contains(row + u"<td>대기 중</td>"_s), qPrintable(shown));
    // The text is due at 14:05. The page must then show the time of sending, 14:06, and not the
    // due time.
    fixture.setClock(QDateTime(QDate(2026, 3, 7), QTime(14, 6)));
    // Sending happens a little after the clock is moved, so the page is fetched again until the
    // row changes.
    QTRY_VERIFY2(page().contains(row + u"<td>전송 완료 (2026-03-07T14:06:00)</td>"_s), qPrintable(page()));
    // A password that is valid for another account must not open alice's list.
    const QString refused =
        httpPost(fixture.httpPort(), u"/messenger/zpreen_msg.asp"_s, "UserID=alice&Password=bob,pw").text();
    QVERIFY(!refused.contains(u"회의"_s));
    // The address alone, without a password, brings up the page but none of the texts.
    QVERIFY(!httpGet(fixture.httpPort(), u"/messenger/zpreen_msg.asp?usid=alice"_s).text().contains(u"회의"_s));
}

void TestDevServerWeb::phoneSimulatorAnswers()
{
    DevServerFixture fixture;
    auto alice = fixture.signedIn("alice", "alice-pw");
    alice->send("H:502:" + Cp949::encode(u"엄마, 어디야?"));
    // The answer proves that the text before it has been handled, so the inbox can be read right
    // away; 50 - 1 = 49.
    alice->send("RC:");
    QCOMPARE(alice->next(), QByteArray("RV:49"));

    const HttpResult inbox = httpGet(fixture.httpPort(), u"/phone?number=01020000003"_s);
    QVERIFY(inbox.text().contains(u"엄마, 어디야?"_s));
    QVERIFY(inbox.text().contains(u"<option>alice</option>"_s));

    // 집이야 + CR LF + 왜?
    const HttpResult answered = httpPost(fixture.httpPort(), u"/phone?number=01020000003"_s,
                                         "userid=alice&text=%EC%A7%91%EC%9D%B4%EC%95%BC%0D%0A%EC%99%9C%3F");
    QVERIFY(answered.text().contains(u"메신저로 전달되었습니다."_s));
    // The answer arrives under 502, the number alice wrote to. Its CR LF has become <br>, as a raw
    // line break would end the protocol line.
    QCOMPARE(alice->next(), "H:502:" + Cp949::encode(u"집이야<br>왜?"));

    // Two different refusals: the first phone is no contact of bob's, and in the second case bob
    // is not signed in.
    const HttpResult notAContact = httpPost(fixture.httpPort(), u"/phone?number=01020000003"_s, "userid=bob&text=hi");
    QVERIFY(notAContact.text().contains(u"대화상대가 아닙니다"_s));
    const HttpResult signedOut = httpPost(fixture.httpPort(), u"/phone?number=01020000001"_s, "userid=bob&text=hi");
    QVERIFY(signedOut.text().contains(u"로그인하지 않았습니다"_s));
    // Neither of the refused answers may turn up at alice's client.
    QVERIFY(alice->quietFor(100));
}

void TestDevServerWeb::changesOnlyFromOwnPages_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("grantFrom");  // the page whose cookie and token go along; "" for none
    QTest::addColumn<QByteArray>("headers"); // "own" in them stands for the server's own address
    QTest::addColumn<int>("status");
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("changed");

    const QString mom = u"/phone?number=01020000003"_s;
    const QByteArray answer = "userid=alice&text=forged";
    const QByteArray own = "Origin: http://own\r\n";
    QTest::newRow("phone, its own page") << QByteArray("POST") << mom << answer << mom << own << 200 << Change::Text
                                         << true;
    // Neither origin, cookie nor token is sent with this one.
    QTest::newRow("phone, no token") << QByteArray("POST") << mom << answer << QString() << QByteArray() << 403
                                     << Change::Text << false;
    // Cookie and token are valid here, so only the foreign origin can be the reason for the 403.
    QTest::newRow("phone, another site's form")
        << QByteArray("POST") << mom << answer << mom << QByteArray("Origin: http://evil.example\r\n") << 403
        << Change::Text << false;
    QTest::newRow("phone, sandboxed form")
        << QByteArray("POST") << mom << answer << mom << QByteArray("Origin: null\r\n") << 403 << Change::Text << false;
    // There is no Origin header in this row, so the server has to judge by the Referer.
    QTest::newRow("phone, another site as referer")
        << QByteArray("POST") << mom << answer << mom << QByteArray("Referer: http://evil.example/x\r\n") << 403
        << Change::Text << false;
    // The origin is right and the token is genuine, but it was issued for another number's page.
    QTest::newRow("phone, token of another number's page")
        << QByteArray("POST") << mom << answer << u"/phone?number=01020000002"_s << own << 403 << Change::Text << false;
    // A request for a foreign host name gets 421, not 403. The row brings its own Host line, so
    // the test adds none.
    QTest::newRow("phone, rebound host name")
        << QByteArray("POST") << mom << answer << mom << QByteArray("Host: evil.example:own\r\n") << 421 << Change::Text
        << false;
    const QByteArray charge = "UserID=alice&Password=alice-pw&Count=100&Action=Charge";
    QTest::newRow("recharge, its own page") << QByteArray("POST") << u"/zaddpay.asp"_s << charge << u"/zaddpay.asp"_s
                                            << own << 200 << Change::Recharge << true;
    QTest::newRow("recharge, another site's form")
        << QByteArray("POST") << u"/zaddpay.asp"_s << charge << u"/zaddpay.asp"_s
        << QByteArray("Origin: http://evil.example\r\n") << 403 << Change::Recharge << false;
    QTest::newRow("recharge, no token") << QByteArray("POST") << u"/zaddpay.asp"_s << charge << QString() << own << 403
                                        << Change::Recharge << false;
    // Even with a valid cookie and token, a charge sent by GET is refused, so that no password has
    // to stand in an address.
    QTest::newRow("recharge, password in the address")
        << QByteArray("GET") << u"/zaddpay.asp?"_s + QString::fromLatin1(charge) << QByteArray() << u"/zaddpay.asp"_s
        << own << 405 << Change::Recharge << false;
    QTest::newRow("find id, another site's form")
        << QByteArray("POST") << u"/zuserchk.asp"_s << QByteArray("Phone=01020000002") << u"/zuserchk.asp"_s
        << QByteArray("Origin: http://evil.example\r\n") << 403 << Change::FindId << false;
    QTest::newRow("sign-up, another site's form")
        << QByteArray("POST") << u"/zuserform.asp"_s
        << QByteArray("UserID=carol&Password=carol-pw&Password2=carol-pw&Phone=01020000077") << u"/zuserform.asp"_s
        << QByteArray("Origin: http://evil.example\r\n") << 403 << Change::SignUp << false;
    QTest::newRow("home page, rebound host name")
        << QByteArray("GET") << u"/"_s << QByteArray() << QString() << QByteArray("Host: evil.example:own\r\n") << 421
        << Change::None << false;
}

// Requests made by hand as another site's page, a rebound DNS name or
// another program would make them: only this host's own pages change anything.
void TestDevServerWeb::changesOnlyFromOwnPages()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QString, grantFrom);
    QFETCH(QByteArray, headers);
    QFETCH(int, status);
    QFETCH(Change, change);
    QFETCH(bool, changed);
    DevServerFixture fixture;
    auto alice = fixture.signedIn("alice", "alice-pw");

    const QByteArray address = "127.0.0.1:" + QByteArray::number(fixture.httpPort());
    headers.replace("http://own", "http://" + address).replace("evil.example:own", "evil.example:" + address.mid(10));
    if (!headers.contains("Host:"))
        headers += "Host: " + address + "\r\n";
    if (!grantFrom.isEmpty()) {
        const FormGrant grant = formGrant(fixture.httpPort(), grantFrom);
        QVERIFY(!grant.cookie.isEmpty() && !grant.token.isEmpty());
        headers += "Cookie: " + grant.cookie + "\r\n";
        // The token travels where the form's fields are: in the body for POST, in the query for
        // GET. The GET row with a grant already has a ? in its path, so & is right.
        if (method == "POST")
            body += "&token=" + grant.token;
        else
            path += u"&token="_s + QString::fromLatin1(grant.token);
    }
    // The length is taken only now, after the token has been added to the body.
    if (method == "POST")
        headers += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                   + QByteArray::number(body.size()) + "\r\n";
    const HttpResult result =
        httpRaw(fixture.httpPort(), method + ' ' + path.toLatin1() + " HTTP/1.1\r\n" + headers + "\r\n" + body);
    QCOMPARE(result.status, status);

    // The status alone does not prove that nothing happened, so each kind of change is looked for
    // where it would show.
    switch (change) {
    case Change::Text:
        if (changed)
            QCOMPARE(alice->next(), QByteArray("H:502:forged"));
        else
            QVERIFY(alice->quietFor(300));
        break;
    case Change::Recharge:
        alice->send("RC:");
        // 50 + 100 after a charge, otherwise still 50.
        QCOMPARE(alice->next(), changed ? QByteArray("RV:150") : QByteArray("RV:50"));
        break;
    case Change::FindId:
        QCOMPARE(httpGet(fixture.httpPort(), u"/phone?number=01020000002"_s).text().contains(u"아이디는 bob"_s),
                 changed);
        break;
    case Change::SignUp: {
        LineClient carol(fixture.port());
        carol.send("LO:carol,carol-pw");
        QCOMPARE(carol.next(), changed ? QByteArray("R:ak") : QByteArray("R:nus"));
        break;
    }
    case Change::None:
        break;
    }
}

// Numbers from an imported data file, placeholders of Qt's arg() among them.
void TestDevServerWeb::phoneListShowsNumbersAsTheyAre()
{
    // The data file has to be there before the server first starts, so this test sets up its own
    // folder and server and does without the fixture.
    QTemporaryDir dir;
    QFile json(dir.filePath(u"devserver.json"_s));
    QVERIFY(json.open(QIODevice::WriteOnly));
    json.write(R"({"accounts": [], "phoneInbox": {
        "010%2x": [{"toPhone": true, "userid": "a", "time": "t", "text": "one"}],
        "01012345678": [{"toPhone": true, "userid": "a", "time": "t", "text": "one"},
                        {"toPhone": true, "userid": "a", "time": "t", "text": "two"}]}})");
    json.close();
    devserver::DevServerOptions options;
    // Port 0 lets the system pick free ports, so the real one is asked for after start().
    options.messagingPort = 0;
    options.httpPort = 0;
    options.dataFolder = dir.path();
    options.phoneSimulator = true;
    devserver::DevServer server(options);
    server.start();

    const QString list = httpGet(server.httpPort(), u"/phone"_s).text();
    // In the link the % is itself encoded, which makes %252x, while the visible text keeps 010%2x.
    // Were the number put into a text that arg() fills in later, its %2 would be taken for a
    // placeholder.
    QVERIFY2(list.contains(u"<li><a href=\"/phone?number=010%252x\">010%2x</a> (받은 문자 1건)</li>"_s),
             qPrintable(list));
    QVERIFY2(list.contains(u"<li><a href=\"/phone?number=01012345678\">01012345678</a> (받은 문자 2건)</li>"_s),
             qPrintable(list));
}

QTEST_GUILESS_MAIN(TestDevServerWeb)
#include "tst_devserverweb.moc"
