/*
 * Shows one mobile number's messages and lets the reader answer as that number, all behind the
 * single route "/phone". phone() turns away requests from other machines, then either offers
 * numberList() or works on the chosen number. A POST must pass the guard before its text goes to
 * the messaging server, and the same page is then drawn with a notice on top. Accounts and
 * messages are read from the store at each request, so nothing is cached here.
 */
#include "PhonePages.h"

#include "AccountStore.h"
#include "Html.h"
#include "MessagingServer.h"
#include "MobileNumber.h"
#include "WebGuard.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QSet>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace devserver {

namespace {

QString answerNotice(MessagingServer::PhoneAnswer answer)
{
    switch (answer) {
    case MessagingServer::PhoneAnswer::Delivered:
        return u"<p class=\"ok\">메신저로 전달되었습니다.</p>"_s;
    case MessagingServer::PhoneAnswer::NoSuchUser:
        return u"<p class=\"msg\">없는 아이디입니다.</p>"_s;
    case MessagingServer::PhoneAnswer::NotAContact:
        return u"<p class=\"msg\">이 번호는 그 사용자의 대화상대가 아닙니다.</p>"_s;
    case MessagingServer::PhoneAnswer::NotSignedIn:
        return u"<p class=\"msg\">그 사용자는 로그인하지 않았습니다. 전달되지 않았습니다.</p>"_s;
    case MessagingServer::PhoneAnswer::TooLong:
        return u"<p class=\"msg\">문자가 너무 길어 전달되지 않았습니다. 줄여서 다시 보내십시오.</p>"_s;
    }
    // The switch has no default: a value without a case of its own ends here and shows no notice.
    return {};
}

} // namespace

PhonePages::PhonePages(AccountStore &store, MessagingServer &messaging, const WebGuard &guard)
    : m_store(store)
    , m_messaging(messaging)
    , m_guard(guard)
{
}

void PhonePages::addRoutes(QHttpServer &server)
{
    server.route(u"/phone"_s, [this](const QHttpServerRequest &r) { return phone(r); });
}

QString PhonePages::numberList() const
{
    QStringList numbers;
    QSet<QString> seen;
    // The set tells whether a number was seen while the list keeps the order of finding, so a
    // contact shared by two accounts is listed once.
    const auto add = [&](const QString &number) {
        if (!seen.contains(number)) {
            seen.insert(number);
            numbers.append(number);
        }
    };
    for (const Account &a : m_store.data().accounts)
        for (const ContactRecord &c : a.contacts)
            add(c.phone);
    // Adds the numbers that have an inbox but are in nobody's contacts.
    for (auto it = m_store.data().phoneInbox.begin(); it != m_store.data().phoneInbox.end(); ++it)
        add(it.key());
    QString items;
    for (const QString &number : numbers)
        items += u"<li><a href=\"/phone?number=%1\">%2</a> (받은 문자 %3건)</li>"_s.arg(
            Html::queryValue(number), Html::escape(number),
            QString::number(m_store.data().phoneInbox.value(number).size()));
    return u"<ul>%1</ul>"_s.arg(items);
}

QHttpServerResponse PhonePages::phone(const QHttpServerRequest &request)
{
    const QString title = u"핸드폰 시뮬레이터"_s;
    // What phones received (the find-id answers among it) is for the developer at this machine only.
    if (!request.remoteAddress().isLoopback())
        return QHttpServerResponse(QHttpServerResponse::StatusCode::Forbidden);
    const auto f = Html::fields(request);
    // The form posts to an address that carries the number, so a POST finds it in the query
    // although the form has no such field.
    const QString number = f.value(u"number"_s).trimmed();
    if (!isMobileNumber(number))
        return Html::page(title, u"<p>핸드폰 번호를 고르십시오.</p>"_s + numberList());

    // The form answers only as the number its page shows.
    const QString purpose = u"phone "_s + number;
    // Taken once for the whole request: on a first visit each call would draw a new id, and the
    // form's token must belong to the id the cookie sets.
    const WebGuard::Session session = m_guard.session(request);
    QString notice;
    if (request.method() == QHttpServerRequest::Method::Post) {
        if (!m_guard.mayChange(request, purpose))
            return WebGuard::refusedChange();
        const QString text = f.value(u"text"_s).trimmed();
        notice = text.isEmpty() ? u"<p class=\"msg\">보낼 내용을 입력하십시오.</p>"_s
                                : answerNotice(m_messaging.answerFromPhone(number, f.value(u"userid"_s), text));
    }
    QString rows;
    // Runs after the answer was handled, so the table shows what that left in the inbox. The text
    // is escaped before its line feeds become break tags; in the other order the tags would show
    // as text.
    for (const PhoneMessage &m : m_store.data().phoneInbox.value(number))
        rows += u"<tr><td>%1</td><td>%2 %3</td><td>%4</td></tr>"_s.arg(
            Html::escape(m.time), m.toPhone ? u"받음 ←"_s : u"보냄 →"_s, Html::escape(m.userid),
            Html::escape(m.text).replace(QLatin1Char('\n'), u"<br>"_s));
    QString owners;
    // Offers just the accounts for which the store finds this number as a contact.
    for (const Account &a : m_store.data().accounts)
        if (m_store.contactByPhone(a, number))
            owners += u"<option>%1</option>"_s.arg(Html::escape(a.userid));
    const QString inbox = rows.isEmpty()
                              ? u"<p>주고받은 문자가 없습니다.</p>"_s
                              : u"<table><tr><th>시간</th><th>상대</th><th>내용</th></tr>%1</table>"_s.arg(rows);
    const QString form =
        QStringLiteral("<h3>답장 보내기</h3><form method=\"post\" action=\"/phone?number=%1\" accept-charset=\"utf-8\">"
                       "%3받는 사람 <select name=\"userid\">%2</select><br>"
                       "<textarea name=\"text\" rows=\"3\" cols=\"40\"></textarea><br>"
                       "<input type=\"submit\" value=\"보내기\"></form><p><a href=\"/phone\">번호 목록</a></p>")
            .arg(Html::queryValue(number), owners, m_guard.tokenField(session, purpose));
    QHttpServerResponse response = Html::page(title + u" - "_s + number, notice + inbox + form);
    // A new session's cookie has to go out with this page; without it the form's POST would bring
    // no session and be refused.
    WebGuard::keep(response, session);
    return response;
}

} // namespace devserver
