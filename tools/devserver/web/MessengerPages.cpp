/*
 * Serves four HTML pages and the tones that one of them plays. addRoutes() binds each path to a
 * handler, and the handlers keep nothing between requests; home() alone reads a member, the flag
 * set at construction. The ring-tone page lists BellSounds::names() and points its players at
 * "/bell/", where bell() looks the name up again and hands the bytes to wavResponse(). Text taken
 * from a request is escaped or percent-encoded before it enters a page.
 */
#include "MessengerPages.h"

#include "BellSounds.h"
#include "ByteRange.h"
#include "Html.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace devserver {

namespace {

// The texts stay raw here; emoticons() encodes them for the link and escapes them for the label.
const QStringList emoticonTexts{u"^^"_s,     u"^_^"_s,   u"^^;"_s,           u"(^o^)/"_s,     u"(*^.^*)"_s,
                                u"ㅋㅋㅋ"_s, u"ㅠ.ㅠ"_s, u"(-_-)zZ"_s,       u"o(>_<)o"_s,    u"♡"_s,
                                u"★"_s,      u"♪~"_s,    u"감사합니다 ^^"_s, u"사랑해요 ♡"_s, u"생일 축하해요!"_s};

QHttpServerResponse wavResponse(const QByteArray &data, const QHttpServerRequest &request)
{
    // Players seek in a tone they play again; answer a single byte range.
    const qint64 size = data.size();
    // Without the header the value is empty, which of() answers with Whole, so a plain request
    // falls through to the last branch.
    const ByteRange range = ByteRange::of(request.value(QByteArrayLiteral("Range")), size);
    if (range.answer == ByteRange::Answer::Unsatisfiable) {
        QHttpServerResponse response(QHttpServerResponse::StatusCode::RequestRangeNotSatisfiable);
        response.setHeader(QByteArrayLiteral("Content-Range"), "bytes */" + QByteArray::number(size));
        return response;
    }
    if (range.answer == ByteRange::Answer::Part) {
        // last is included, hence the plus one: 0 to 99 of 1000 sends mid(0, 100) with "bytes
        // 0-99/1000".
        QHttpServerResponse response(QByteArrayLiteral("audio/wav"),
                                     data.mid(range.first, range.last - range.first + 1),
                                     QHttpServerResponse::StatusCode::PartialContent);
        response.setHeader(QByteArrayLiteral("Content-Range"), "bytes " + QByteArray::number(range.first) + '-'
                                                                   + QByteArray::number(range.last) + '/'
                                                                   + QByteArray::number(size));
        response.setHeader(QByteArrayLiteral("Accept-Ranges"), QByteArrayLiteral("bytes"));
        return response;
    }
    QHttpServerResponse response(QByteArrayLiteral("audio/wav"), data);
    // The full answer announces ranges too, so a player learns from its first request that it may
    // seek.
    response.setHeader(QByteArrayLiteral("Accept-Ranges"), QByteArrayLiteral("bytes"));
    return response;
}

} // namespace

MessengerPages::MessengerPages(bool phoneSimulator)
    : m_phoneSimulator(phoneSimulator)
{
}

void MessengerPages::addRoutes(QHttpServer &server)
{
    // The lambda keeps this object's address because home() reads m_phoneSimulator, so the object
    // must live as long as the route can be called.
    server.route(u"/"_s, [this] { return home(); });
    server.route(u"/messenger/znewhelp.asp"_s, [](const QHttpServerRequest &r) { return help(r); });
    server.route(u"/messenger/zimo_msg.asp"_s, [](const QHttpServerRequest &r) { return emoticons(r); });
    server.route(u"/messenger/zoption_msg.asp"_s, [](const QHttpServerRequest &r) { return ringTones(r); });
    server.route(u"/bell/<arg>"_s, [](const QString &name, const QHttpServerRequest &r) { return bell(name, r); });
}

QHttpServerResponse MessengerPages::home() const
{
    // When the flag is off, the placeholder in the list is filled with nothing and the page has no
    // link to "/phone".
    const QString phone =
        m_phoneSimulator ? u"<li><a href=\"/phone\">핸드폰 시뮬레이터</a> (개발용)</li>"_s : QString();
    return Html::page(
        u"Brastovel 메신저"_s,
        QStringLiteral("<p>PC에서 친구의 핸드폰으로 문자를 주고받는 메신저, Brastovel에 오신 것을 환영합니다.</p>"
                       "<ul><li><a href=\"/zuserform.asp\">회원가입</a></li>"
                       "<li><a href=\"/zuserchk.asp\">아이디, 암호 찾기</a></li>"
                       "<li><a href=\"/messenger/znewhelp.asp\">도움말</a></li>%1</ul>"
                       "<p>Brastovel Messenger 1.0.1.2</p>")
            .arg(phone));
}

QHttpServerResponse MessengerPages::help(const QHttpServerRequest &request)
{
    const QString userid = Html::fields(request).value(u"uid"_s);
    // The id comes from the request, so it is escaped before it enters the HTML; without one the
    // greeting is dropped.
    const QString greeting =
        userid.isEmpty() ? QString() : u"<p>%1님, 무엇을 도와 드릴까요?</p>"_s.arg(Html::escape(userid));
    return Html::page(
        u"도움말"_s,
        greeting
            + QStringLiteral("<h3>로그인</h3><p>파일 메뉴의 로그인을 누르고 아이디와 암호를 입력하십시오. "
                             "아이디가 없으면 로그인 창의 회원가입을 이용하십시오.</p>"
                             "<h3>대화상대</h3><p>대화상대 메뉴에서 핸드폰 번호와 닉네임으로 대화상대를 추가합니다. "
                             "대화상대를 끌어서 그룹에 놓으면 그룹이 바뀝니다.</p>"
                             "<h3>메시지</h3><p>대화상대를 두 번 누르면 대화창이 열립니다. 한 번에 80바이트"
                             "(한글 40자)까지 보낼 수 있습니다.</p>"
                             "<h3>그룹전송</h3><p>여러 사람에게 한 번에 보내거나 예약한 시간에 보냅니다.</p>"
                             "<h3>충전</h3><p>메시지를 보낼 때마다 충전 건수가 하나씩 줄어듭니다. "
                             "파일 메뉴의 충전하기에서 충전하십시오.</p>"));
}

QHttpServerResponse MessengerPages::emoticons(const QHttpServerRequest &request)
{
    const auto f = Html::fields(request);
    // The port is passed through from the request into each link; if it is missing, the links
    // carry an empty value.
    const QString port = Html::queryValue(f.value(u"port"_s));
    QString cells;
    // "^^" becomes "%5E%5E" in the link. All three values go in with one arg() call, as a further
    // call would read such a "%5" as a placeholder.
    for (const QString &text : emoticonTexts)
        cells += u"<a class=\"emo\" href=\"brastovel:text?port=%1&amp;text=%2\">%3</a>\n"_s.arg(
            port, Html::queryValue(text), Html::escape(text));
    return Html::page(u"이모티콘"_s, QStringLiteral("<style>.emo{display:inline-block;min-width:90px;margin:4px;"
                                                    "padding:6px;border:1px solid #9bb8e0;text-align:center;"
                                                    "text-decoration:none}</style>"
                                                    "<p>보낼 이모티콘을 누르십시오.</p>")
                                         + cells);
}

QHttpServerResponse MessengerPages::ringTones(const QHttpServerRequest &)
{
    QString rows;
    // The encoded name fills both the player's address and the choice link, so the tone heard is
    // the one chosen.
    for (const QString &name : BellSounds::names())
        rows += QStringLiteral("<tr><td>%1</td><td><audio controls src=\"/bell/%2\"></audio></td>"
                               "<td><a href=\"brastovel:sound?file=%2\">선택</a></td></tr>\n")
                    .arg(Html::escape(name), Html::queryValue(name));
    return Html::page(u"도착음"_s, QStringLiteral("<p>새 메시지를 알릴 소리를 고르십시오.</p><table>"
                                                  "<tr><th>이름</th><th>듣기</th><th></th></tr>%1</table>")
                                       .arg(rows));
}

QHttpServerResponse MessengerPages::bell(const QString &name, const QHttpServerRequest &request)
{
    const QByteArray data = BellSounds::wav(name);
    // An unknown name ends here with a 404, so wavResponse() is not handed an empty body.
    if (data.isEmpty())
        return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
    return wavResponse(data, request);
}

} // namespace devserver
