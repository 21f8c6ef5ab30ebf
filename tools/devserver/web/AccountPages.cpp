/*
 * Serves the HTML pages for signing up, sending a forgotten id to its phone, recharging and
 * listing reserved sends. A handler reads the fields and the session from the request first, then
 * checks the method and, where something is changed, the form's token. Where a password must be
 * hashed or checked, the responder moves into a shared pointer and the page is built in the gate's
 * callback. Sign-up takes two posts to one address: the first leaves an entry in m_pendingSignUps
 * under the session's id, the second brings the code and turns that entry into an account.
 */
#include "AccountPages.h"

#include "AccountStore.h"
#include "Html.h"
#include "MobileNumber.h"
#include "SignInGate.h"
#include "WebGuard.h"

#include "common/Cp949.h"

#include <QDateTime>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QRandomGenerator>
#include <QStringList>
#include <QTcpSocket>

#include <iterator>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace devserver {

namespace {

// Sign-up gift, so a new account can send at once.
constexpr int startingRecharge = 10;
// The client keeps saved credentials of at most 15 bytes each.
constexpr qsizetype maxCredentialBytes = 15;
const QString signUpTitle = u"Brastovel 회원가입"_s;
// What the tokens of the forms that change something are for.
const QString signUpForm = u"sign-up"_s;
// A form's token is made and checked under the same name, so its handler passes one constant to
// both tokenField and mayChange.
const QString findAccountForm = u"find-account"_s;
const QString rechargeForm = u"recharge"_s;
// A sign-up's code holds this long and for this many wrong entries.
constexpr int codeValidMinutes = 10;
// The fifth wrong entry drops the sign-up, so at most four are answered with another chance.
constexpr int maxCodeTries = 5;
// Sign-ups waiting for their code at once.
constexpr qsizetype maxPendingSignUps = 1000;

// A missing field gives an empty string. Passwords are read without this helper, because spaces at
// their ends count.
QString field(const QHash<QString, QString> &f, const char *key)
{
    return f.value(QLatin1String(key)).trimmed();
}

// Escapes text, so callers pass it plain; markup in it would show up as characters.
QString notice(const QString &text, bool ok = false)
{
    return u"<p class=\"%1\">%2</p>"_s.arg(ok ? u"ok"_s : u"msg"_s, Html::escape(text));
}

// userid and button are escaped here, but extra goes in as markup, so callers must escape what
// they put into it. Filling all places with one arg call matters: a user id such as %3 is not
// taken for a placeholder.
QString passwordForm(const QString &action, const QString &userid, const QString &extra, const QString &button)
{
    return QStringLiteral("<form method=\"post\" action=\"%1\" accept-charset=\"utf-8\"><table>"
                          "<tr><th>아이디</th><td><input name=\"UserID\" value=\"%2\"></td></tr>"
                          "<tr><th>비밀번호</th><td><input type=\"password\" name=\"Password\"></td></tr>"
                          "%3</table><p><input type=\"submit\" value=\"%4\"></p></form>")
        .arg(action, Html::escape(userid), extra, Html::escape(button));
}

// The length counts code page 949 bytes, where a Hangul syllable takes two and a Latin letter or
// digit one: two syllables make 4 bytes and pass, eight make 16 and fail. Spaces and punctuation
// are refused by the loop.
bool validUserid(const QString &userid)
{
    if (!Cp949::canEncode(userid))
        return false;
    const qsizetype bytes = Cp949::byteLength(userid);
    if (bytes < 3 || bytes > maxCredentialBytes)
        return false;
    for (const QChar c : userid)
        if (!c.isLetterOrNumber())
            return false;
    return true;
}

// Bytes count here too, so two Hangul syllables already reach the minimum of 4. Any character the
// code page holds is allowed.
bool validPassword(const QString &password)
{
    if (!Cp949::canEncode(password))
        return false;
    const qsizetype bytes = Cp949::byteLength(password);
    return bytes >= 4 && bytes <= maxCredentialBytes;
}

// The answer when the gate reports TooMany; status 503 marks the refusal as temporary.
QHttpServerResponse busyPage(const QString &title)
{
    return Html::page(title, notice(u"비밀번호를 확인할 요청이 너무 많이 밀려 있습니다. 잠시 후 다시 시도하십시오."_s),
                      QHttpServerResponse::StatusCode::ServiceUnavailable);
}

// Fills in the id and the number again after a refusal, while the passwords must be typed anew.
// token is ready markup from tokenField; message is plain text and empty on the first visit.
QHttpServerResponse signUpPage(const QString &token, const QString &userid, const QString &phone,
                               const QString &message)
{
    const QString form =
        QStringLiteral("<form method=\"post\" action=\"/zuserform.asp\" accept-charset=\"utf-8\">%3<table>"
                       "<tr><th>아이디</th><td><input name=\"UserID\" value=\"%1\"></td></tr>"
                       "<tr><th>비밀번호</th><td><input type=\"password\" name=\"Password\"></td></tr>"
                       "<tr><th>비밀번호 확인</th><td><input type=\"password\" name=\"Password2\"></td></tr>"
                       "<tr><th>핸드폰 번호</th><td><input name=\"Phone\" value=\"%2\"> ('-' 없음)</td></tr>"
                       "</table><p><input type=\"submit\" value=\"가입하기\"></p></form>")
            .arg(Html::escape(userid), Html::escape(phone), token);
    return Html::page(signUpTitle, (message.isEmpty() ? QString() : notice(message)) + form);
}

// Posts to the same address as the sign-up form; the Code field is what leads signUp to the second
// step.
QHttpServerResponse codePage(const QString &token, const QString &message)
{
    const QString form =
        QStringLiteral("<form method=\"post\" action=\"/zuserform.asp\" accept-charset=\"utf-8\">%1<table>"
                       "<tr><th>인증번호</th><td><input name=\"Code\" maxlength=\"6\"></td></tr>"
                       "</table><p><input type=\"submit\" value=\"확인\"></p></form>")
            .arg(token);
    return Html::page(signUpTitle, notice(message) + form);
}

// A page answered after the connection may have gone: Qt deletes a closed
// connection only once its handler has returned, and the gate calls back only
// while the connection object lives.
// The browser's session cookie goes with every page of these forms.
void answer(QHttpServerResponder &responder, QHttpServerResponse response, const WebGuard::Session &session)
{
    // The cookie has to be on the response before it is written. If the socket is no longer
    // connected the page is dropped, but what was done while building it, such as a recharge,
    // stands.
    WebGuard::keep(response, session);
    if (responder.socket()->state() == QAbstractSocket::ConnectedState)
        response.write(std::move(responder));
}

} // namespace

// The store, the gate and the guard are kept as references and must outlive this object.
AccountPages::AccountPages(AccountStore &store, SignInGate &gate, const WebGuard &guard,
                           std::function<QDateTime()> clock)
    : m_store(store)
    , m_gate(gate)
    , m_guard(guard)
    , m_clock(std::move(clock))
{
}

// The handlers capture this, so the object must live as long as the server can call them.
// findAccount needs no hashing and returns its response directly; the others take the responder
// because they may answer later.
void AccountPages::addRoutes(QHttpServer &server)
{
    // The request object is reused for the connection's next request and
    // deleted with it, so the pages that answer later read it first and keep
    // only the responder.
    server.route(u"/zuserform.asp"_s, [this](const QHttpServerRequest &r, QHttpServerResponder &&responder) {
        signUp(r, std::move(responder));
    });
    server.route(u"/zuserchk.asp"_s, [this](const QHttpServerRequest &r) { return findAccount(r); });
    server.route(u"/zaddpay.asp"_s, [this](const QHttpServerRequest &r, QHttpServerResponder &&responder) {
        recharge(r, std::move(responder));
    });
    server.route(u"/messenger/zpreen_msg.asp"_s, [this](const QHttpServerRequest &r, QHttpServerResponder &&responder) {
        reservedSends(r, std::move(responder));
    });
}

// Calls page with null for an unknown id, for a password the code page cannot hold and for a wrong
// password alike, so the page shown does not say which it was.
void AccountPages::answerChecked(QHttpServerResponder &&responder, const WebGuard::Session &session,
                                 const QString &title, const QString &userid, const QString &password, AccountPage page)
{
    const Account *account = m_store.account(userid);
    if (!account || !Cp949::canEncode(password)) {
        answer(responder, page(nullptr), session);
        return;
    }
    // The gate's callbacks are copied; the responder can only move.
    auto later = std::make_shared<QHttpServerResponder>(std::move(responder));
    // Taken from later, since responder has already been moved from.
    QTcpSocket *socket = later->socket();
    // The callback holds the user id rather than the account pointer, which need not stay valid
    // until the gate is done. Everything else it needs is captured by value, except for this
    // object itself.
    m_gate.check(socket, socket->peerAddress(), userid, 0, account->passwordHash, Cp949::encode(password),
                 [this, later, session, title, userid, page = std::move(page)](SignInGate::Result result) {
                     switch (result) {
                     case SignInGate::Result::Accepted:
                         // Looked up afresh, so the page works on the account as it is now; if it
                         // is gone, page gets null as for a wrong password.
                         answer(*later, page(m_store.account(userid)), session);
                         break;
                     case SignInGate::Result::WrongPassword:
                         answer(*later, page(nullptr), session);
                         break;
                     case SignInGate::Result::TooMany:
                         answer(*later, busyPage(title), session);
                         break;
                     }
                 });
}

// Handles both steps of the sign-up. Any method but POST only shows the form and changes nothing.
void AccountPages::signUp(const QHttpServerRequest &request, QHttpServerResponder &&responder)
{
    const auto f = Html::fields(request);
    const QString userid = field(f, "UserID");
    const QString phone = field(f, "Phone");
    const WebGuard::Session session = m_guard.session(request);
    // Made now, because the callback below needs it for its pages and can no longer use the
    // request.
    const QString token = m_guard.tokenField(session, signUpForm);
    if (request.method() != QHttpServerRequest::Method::Post) {
        answer(responder, signUpPage(token, userid, phone, QString()), session);
        return;
    }
    // Comes before the look at Code, so both steps need a valid token.
    if (!m_guard.mayChange(request, signUpForm)) {
        answer(responder, WebGuard::refusedChange(), session);
        return;
    }
    // The presence of the field decides, not its content: an empty code is still an entry and uses
    // up a try.
    if (f.contains(u"Code"_s)) {
        answer(responder, enterCode(session, token, field(f, "Code")), session);
        return;
    }
    const QString password = f.value(u"Password"_s);
    QString problem;
    // The first failing check supplies the message. The checks of the input alone come before the
    // store lookups, and all of them before the costly hash. The two lookups only spare needless
    // work here; hashed and enterCode repeat them, because the answer can change in between.
    if (!validUserid(userid))
        problem = u"아이디는 한글, 영문, 숫자로 3~15바이트까지 입력하십시오."_s;
    else if (!validPassword(password))
        problem = u"비밀번호는 4~15바이트로 입력하십시오."_s;
    else if (password != f.value(u"Password2"_s))
        problem = u"비밀번호 확인이 일치하지 않습니다."_s;
    else if (!isMobileNumber(phone))
        problem = u"핸드폰 번호를 '-' 없이 정확히 입력하십시오."_s;
    else if (m_store.accountByPhone(phone))
        problem = u"이미 가입된 핸드폰 번호입니다."_s;
    else if (m_store.account(userid))
        problem = u"이미 사용 중인 아이디입니다."_s;
    if (!problem.isEmpty()) {
        answer(responder, signUpPage(token, userid, phone, problem), session);
        return;
    }
    auto later = std::make_shared<QHttpServerResponder>(std::move(responder));
    QTcpSocket *socket = later->socket();
    m_gate.makeHash(socket, socket->peerAddress(), userid, Cp949::encode(password),
                    [this, later, session, token, userid, phone](SignInGate::Result result, const QString &hash) {
                        answer(*later, hashed(result, hash, session, token, userid, phone), session);
                    });
}

// Runs in the gate's callback and stores a pending sign-up only after every refusal has been ruled
// out. No account exists yet at the end of it.
QHttpServerResponse AccountPages::hashed(SignInGate::Result result, const QString &hash,
                                         const WebGuard::Session &session, const QString &token, const QString &userid,
                                         const QString &phone)
{
    // The id or the number may have been taken while the hash was made.
    if (result == SignInGate::Result::TooMany)
        return busyPage(signUpTitle);
    // No hash came back although the gate was not full; going on would create an account without a
    // usable password.
    if (hash.isEmpty())
        return signUpPage(token, userid, phone, u"가입을 처리하지 못했습니다. 잠시 후 다시 시도하십시오."_s);
    if (m_store.accountByPhone(phone))
        return signUpPage(token, userid, phone, u"이미 가입된 핸드폰 번호입니다."_s);
    if (m_store.account(userid))
        return signUpPage(token, userid, phone, u"이미 사용 중인 아이디입니다."_s);
    const QDateTime now = m_clock();
    // erase returns the following entry, so only the other branch steps on. A second browser
    // signing up with the same number ends the first one's wait, and the earlier code stops
    // working. Sweeping first also keeps expired entries from counting towards the limit below.
    for (auto it = m_pendingSignUps.begin(); it != m_pendingSignUps.end();)
        // One code at a time per number; the expired ones go.
        it = it->until < now || it->phone == phone ? m_pendingSignUps.erase(it) : std::next(it);
    // A session that already has an entry passes even at the limit, because its entry is replaced
    // and the table does not grow.
    if (m_pendingSignUps.size() >= maxPendingSignUps && !m_pendingSignUps.contains(session.id))
        return Html::page(signUpTitle, notice(u"가입 신청이 너무 많이 밀려 있습니다. 잠시 후 다시 시도하십시오."_s),
                          QHttpServerResponse::StatusCode::ServiceUnavailable);
    // bounded leaves out its upper limit, so the number lies between 0 and 999999 and is padded to
    // six digits: 4217 becomes 004217. The code is kept as text, so the leading zeros must be
    // typed too.
    const QString code = u"%1"_s.arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
    // Only the hash is kept while waiting, never the password itself. The final 0 is the count of
    // wrong codes.
    m_pendingSignUps.insert(session.id, {userid, hash, phone, code, now.addSecs(codeValidMinutes * 60), 0});
    m_store.addPhoneMessage(phone, {true, userid, now.toString(Qt::ISODate),
                                    u"[Brastovel] 가입 인증번호는 %1 입니다. %2분 안에 입력하십시오."_s.arg(
                                        code, QString::number(codeValidMinutes))});
    return codePage(token, u"%1(으)로 보낸 인증번호 6자리를 %2분 안에 입력하십시오."_s.arg(
                               phone, QString::number(codeValidMinutes)));
}

// The entry is found by the session's id, so a code typed in another browser finds nothing. An
// expired, used-up or accepted entry is erased, which lets a code succeed at most once.
QHttpServerResponse AccountPages::enterCode(const WebGuard::Session &session, const QString &token, const QString &code)
{
    const auto it = m_pendingSignUps.find(session.id);
    if (it == m_pendingSignUps.end())
        return signUpPage(token, QString(), QString(),
                          u"진행 중인 가입 신청이 없습니다. 처음부터 다시 가입하십시오."_s);
    // Checked before the code itself, so even the right code is refused once its time is over.
    if (it->until < m_clock()) {
        m_pendingSignUps.erase(it);
        return signUpPage(token, QString(), QString(),
                          u"인증번호의 유효 시간이 지났습니다. 처음부터 다시 가입하십시오."_s);
    }
    if (code != it->code) {
        // Counts in the stored entry, so the number lasts across requests. The first wrong code
        // leaves 5 - 1 = 4 tries, the fourth leaves 1, and the fifth ends the sign-up.
        if (++it->wrongCodes >= maxCodeTries) {
            // Copied before the erase, which destroys the entry the iterator points to, while the
            // page still needs the id and the number.
            const PendingSignUp pending = *it;
            m_pendingSignUps.erase(it);
            return signUpPage(token, pending.userid, pending.phone,
                              u"인증번호가 %1번 틀렸습니다. 처음부터 다시 가입하십시오."_s.arg(maxCodeTries));
        }
        return codePage(token,
                        u"인증번호가 틀립니다. %1번 더 입력할 수 있습니다."_s.arg(maxCodeTries - it->wrongCodes));
    }
    // The code was right. The entry goes before the last checks, so a sign-up that fails them has
    // to start over with a new code.
    const PendingSignUp pending = *it;
    m_pendingSignUps.erase(it);
    // The id or the number may have been taken while the code was on its way.
    if (m_store.accountByPhone(pending.phone))
        return signUpPage(token, pending.userid, pending.phone, u"이미 가입된 핸드폰 번호입니다."_s);
    if (!m_store.createAccount(pending.userid, pending.hash, pending.phone))
        return signUpPage(token, pending.userid, pending.phone, u"이미 사용 중인 아이디입니다."_s);
    // The pointer is used without a null check, relying on createAccount having just stored an
    // account under this id.
    m_store.recharge(*m_store.account(pending.userid), startingRecharge);
    return Html::page(signUpTitle, notice(QStringLiteral("%1님, 가입을 축하합니다! 메신저에서 로그인 하십시오. "
                                                         "가입 선물로 %2건이 충전되었습니다.")
                                              .arg(pending.userid, QString::number(startingRecharge)),
                                          true));
}

// The form is shown on every visit, with the result above it after a post. Only a post with a
// valid token can send a message.
QHttpServerResponse AccountPages::findAccount(const QHttpServerRequest &request)
{
    const QString title = u"아이디, 암호 찾기"_s;
    const auto f = Html::fields(request);
    const QString phone = field(f, "Phone");
    const WebGuard::Session session = m_guard.session(request);
    QString result;
    if (request.method() == QHttpServerRequest::Method::Post) {
        if (!m_guard.mayChange(request, findAccountForm))
            return WebGuard::refusedChange();
        // The id goes to the phone, not to whoever typed the number.
        const Account *account = m_store.accountByPhone(phone);
        if (account)
            m_store.addPhoneMessage(phone, {true, account->userid, QDateTime::currentDateTime().toString(Qt::ISODate),
                                            u"[Brastovel] 가입하신 아이디는 %1 입니다."_s.arg(account->userid)});
        result = account ? notice(u"가입하신 핸드폰으로 아이디를 보내 드렸습니다."_s, true)
                         : notice(u"해당 번호로 가입한 아이디가 없습니다."_s);
    }
    const QString form =
        QStringLiteral("<p>가입할 때 입력한 핸드폰 번호로 아이디를 보내 드립니다.</p>"
                       "<form method=\"post\" action=\"/zuserchk.asp\" accept-charset=\"utf-8\">%2"
                       "핸드폰 번호 <input name=\"Phone\" value=\"%1\"> <input type=\"submit\" value=\"찾기\"></form>"
                       "<p>암호는 안전하게 암호화되어 보관되므로 알려 드릴 수 없습니다. "
                       "새로 가입하시려면 <a href=\"/zuserform.asp\">회원가입</a>을 이용하십시오.</p>")
            .arg(Html::escape(phone), m_guard.tokenField(session, findAccountForm));
    QHttpServerResponse response = Html::page(title, result + form);
    // Set by hand, because this response is returned to the server and does not pass through
    // answer().
    WebGuard::keep(response, session);
    return response;
}

// Checks come in the order action, method, token, count and password, so the gate is asked only
// for a request that is otherwise complete.
void AccountPages::recharge(const QHttpServerRequest &request, QHttpServerResponder &&responder)
{
    const QString title = u"충전하기"_s;
    const auto f = Html::fields(request);
    const QString userid = field(f, "UserID");
    const WebGuard::Session session = m_guard.session(request);
    // The hidden Action field tells a submitted form from a first visit. The token is added to
    // this block because passwordForm has no place of its own for it.
    const QString amountField =
        QStringLiteral("<tr><th>충전 건수</th><td><select name=\"Count\"><option>10</option><option>50</option>"
                       "<option selected>100</option><option>500</option></select></td></tr>"
                       "<input type=\"hidden\" name=\"Action\" value=\"Charge\">")
        + m_guard.tokenField(session, rechargeForm);
    const QString form = u"<p>충전할 건수를 고르고 비밀번호를 입력하십시오.</p>"_s
                         + passwordForm(u"/zaddpay.asp"_s, userid, amountField, u"충전"_s);
    // A request that only names a UserID ends here, with the id filled into the form.
    if (field(f, "Action") != QLatin1String("Charge")) {
        answer(responder, Html::page(title, form), session);
        return;
    }
    // A password in an address stays in histories and logs: only a form's body may carry one.
    if (request.method() != QHttpServerRequest::Method::Post) {
        answer(responder,
               Html::page(title, notice(u"충전은 이 페이지의 양식으로만 할 수 있습니다."_s) + form,
                          QHttpServerResponse::StatusCode::MethodNotAllowed),
               session);
        return;
    }
    if (!m_guard.mayChange(request, rechargeForm)) {
        answer(responder, WebGuard::refusedChange(), session);
        return;
    }
    bool ok = false;
    // A request need not come from the list in the form, so the number is checked again: a missing
    // count, 0, -5 and 10001 are all refused.
    const int count = field(f, "Count").toInt(&ok);
    if (!ok || count <= 0 || count > 10000) {
        answer(responder, Html::page(title, notice(u"충전 건수를 선택하십시오."_s) + form), session);
        return;
    }
    answerChecked(std::move(responder), session, title, userid, f.value(u"Password"_s),
                  [this, title, form, count](Account *account) {
                      if (!account)
                          return Html::page(title, notice(u"아이디 또는 비밀번호가 틀립니다."_s) + form);
                      // Comes before the page is built, which reads the account's total after the
                      // recharge.
                      m_store.recharge(*account, count);
                      return Html::page(title, notice(u"%1건이 충전되었습니다. 현재 충전 건수는 %2건 입니다."_s.arg(
                                                          QString::number(count), QString::number(account->recharge)),
                                                      true));
                  });
}

void AccountPages::reservedSends(const QHttpServerRequest &request, QHttpServerResponder &&responder)
{
    const QString title = u"예약 전송 내역"_s;
    const auto f = Html::fields(request);
    // UserID, the name used by this page's own form, wins; usid is read only when that is empty.
    QString userid = field(f, "UserID");
    if (userid.isEmpty())
        userid = field(f, "usid");
    // This page changes nothing and its form carries no token, so an empty session stands in where
    // the answering methods expect one.
    const WebGuard::Session session{};
    const QString form = passwordForm(u"/messenger/zpreen_msg.asp"_s, userid, QString(), u"보기"_s);
    if (request.method() != QHttpServerRequest::Method::Post) {
        answer(responder, Html::page(title, form), session);
        return;
    }
    answerChecked(std::move(responder), session, title, userid, f.value(u"Password"_s),
                  [this, title, form](Account *account) {
                      if (!account)
                          return Html::page(title, notice(u"아이디 또는 비밀번호가 틀립니다."_s) + form);
                      return reservedSendsOf(*account);
                  });
}

// Builds the table from the account as it stands in the store, so it must be called while that
// account is valid, as the callback above does.
QHttpServerResponse AccountPages::reservedSendsOf(const Account &account)
{
    const QString title = u"예약 전송 내역"_s;
    if (account.reserved.isEmpty())
        return Html::page(title, notice(u"예약된 전송이 없습니다."_s, true));
    QString rows;
    for (const ReservedSend &r : account.reserved) {
        QStringList names;
        // Recipients are stored as keys. One that no longer matches a contact is shown as the bare
        // key instead of being left out.
        for (const QString &key : r.recipients) {
            const ContactRecord *c = m_store.contactByPort(account, key);
            names.append(c ? u"%1(%2)"_s.arg(c->nickname, c->phone) : key);
        }
        const QStringList t = r.time.split(QLatin1Char(','));
        // A time of five parts is put together without padding: 2030,5,3,9,30 becomes 2030-5-3
        // 9:30. Any other form is shown as stored.
        const QString when = t.size() == 5 ? u"%1-%2-%3 %4:%5"_s.arg(t[0], t[1], t[2], t[3], t[4]) : r.time;
        // An empty sentAt means the send is still waiting. The time is escaped here because state
        // goes into the row as markup.
        const QString state = r.sentAt.isEmpty() ? u"대기 중"_s : u"전송 완료 (%1)"_s.arg(Html::escape(r.sentAt));
        // The text is escaped before its newlines become line breaks; the other way round, the
        // break tags would be escaped as well. The single arg call keeps a %4 in a message from
        // being filled in.
        rows += u"<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td></tr>"_s.arg(
            Html::escape(when), Html::escape(names.join(u", "_s)),
            Html::escape(r.text).replace(QLatin1Char('\n'), u"<br>"_s), state);
    }
    return Html::page(title, QStringLiteral("<table><tr><th>예약 시간</th><th>받는 사람</th><th>내용</th>"
                                            "<th>상태</th></tr>%1</table>")
                                 .arg(rows));
}

} // namespace devserver
