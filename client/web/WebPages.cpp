/*
 * Shows the web host's pages in two ways: in reusable forms, which showWebForm creates, sizes and
 * navigates, and in stand-alone windows built from a BrowserRequest. Both check the web host
 * before asking for the web module, and both carry the handler from links(), so a followed link
 * comes back through linkFollowed and goes to deliver as a copy-data frame. A form's QPointer
 * tells whether the form still exists and can be reused.
 */
#include "client/web/WebPages.h"

#include "client/web/WebAddresses.h"
#include "client/web/WebLinks.h"
#include "client/web/WebWindows.h"

#include <QCursor>

using namespace Qt::StringLiterals;

namespace {

const QSize webFormSize(550, 430);

} // namespace

WebPages::WebPages(Services services)
    : m_services(std::move(services))
{
}

WebPages::~WebPages()
{
    delete HelpForm;
    closeEmoticons();
}

void WebPages::actHelpExecute()
{
    showWebForm(HelpForm, m_services.mainWindow, u"HelpForm"_s, u"도움말 - Brastovel"_s, Sizing::EveryUse,
                WebAddresses::help(m_services.webHost, m_services.userid()));
}

void WebPages::actMoneyExecute()
{
    if (!m_services.signedIn())
        return;
    m_services.checkWebHost();
    BrowserRequest request;
    request.url = WebAddresses::recharge(m_services.webHost);
    request.postBody = WebAddresses::rechargeBody(m_services.userid());
    request.contentType = QByteArrayLiteral("application/x-www-form-urlencoded");
    WebWindows::module().openBrowserWindow(request, links());
}

void WebPages::showEmoticons(QWidget *conversation, const QByteArray &port)
{
    showWebForm(EmoticonForm, conversation, u"EmoticonForm"_s, u"이모티콘 - Brastovel"_s, Sizing::WhenCreated,
                WebAddresses::emoticons(m_services.webHost, m_services.userid(), port));
}

void WebPages::closeEmoticons()
{
    if (EmoticonForm) {
        EmoticonForm->close();
        // The QPointer is null by now if close() already freed the form; deleting null does
        // nothing.
        delete EmoticonForm;
    }
}

void WebPages::showGroupEmoticons(QPointer<QWidget> &window, QWidget *groupSend)
{
    // The "0" goes in place of a partner's port: DeliverWebText reads that key as the group-send
    // window.
    showWebForm(window, groupSend, u"GroupEmoticonForm"_s, u"이모티콘 - Brastovel"_s, Sizing::WhenCreated,
                WebAddresses::emoticons(m_services.webHost, m_services.userid(), QByteArrayLiteral("0")));
}

void WebPages::showRingTones(QPointer<QWidget> &window, QWidget *optionsDialog)
{
    showWebForm(window, optionsDialog, u"RingToneForm"_s, u"도착음 - Brastovel"_s, Sizing::EveryUse,
                WebAddresses::ringTones(m_services.webHost, m_services.userid()));
}

void WebPages::ReservedMsgClick()
{
    m_services.checkWebHost();
    BrowserRequest request;
    request.url = WebAddresses::reservedSends(m_services.webHost, m_services.userid());
    request.bars = false;
    request.resizable = false;
    request.position = QCursor::pos();
    request.size = QSize(520, 400);
    WebWindows::module().openBrowserWindow(request, links());
}

void WebPages::linkFollowed(const QUrl &link, const QUrl &origin) const
{
    if (const auto frame = WebLinks::frameFor(link, origin, m_services.webHost))
        m_services.deliver(*frame);
}

void WebPages::showWebForm(QPointer<QWidget> &form, QWidget *owner, const QString &objectName, const QString &caption,
                           Sizing sizing, const QUrl &url)
{
    m_services.checkWebHost();
    WebModule &module = WebWindows::module();
    // Null on first use and again once the form was destroyed. The owner counts only at creation,
    // so the shared emoticon form stays with the conversation that first opened it.
    const bool created = !form;
    if (created)
        form = module.createWebForm(owner, objectName, links());
    // WhenCreated keeps a size the user has since given the form; EveryUse sets 550 by 430 again.
    if (created || sizing == Sizing::EveryUse) {
        form->setWindowTitle(caption);
        form->resize(webFormSize);
    }
    form->show();
    form->raise();
    form->activateWindow();
    module.navigate(form, url);
}

LinkHandler WebPages::links() const
{
    // Captures this, so the object must outlive every window that holds the handler.
    return [this](const QUrl &link, const QUrl &origin) { linkFollowed(link, origin); };
}
