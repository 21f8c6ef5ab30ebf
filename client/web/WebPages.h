#pragma once

#include "client/web/WebModule.h"
#include "common/CopyData.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

// Opens the web host's pages for the main window and the windows that have a
// page of their own, and passes the choices those pages hand back on as
// copy-data frames. The web engine is loaded the first time a page opens.
class WebPages
{
public:
    struct Services
    {
        QWidget *mainWindow = nullptr;
        QString webHost;
        std::function<QByteArray()> userid; // the connection's user id
        std::function<bool()> signedIn;
        std::function<void(const CopyData::Frame &)> deliver;
        // Raises the user's message when the web host cannot be used.
        std::function<void()> checkWebHost = [] {};
    };

    explicit WebPages(Services services);
    ~WebPages();

    // Raises the user's message when the web host cannot be used.
    void checkWebHost() const { m_services.checkWebHost(); }

    void actHelpExecute();
    // The recharge page, posted; nothing while signed out.
    void actMoneyExecute();
    // The emoticon page for the conversation window with the partner port;
    // one window shared by every conversation window.
    void showEmoticons(QWidget *conversation, const QByteArray &port);
    // Closes and frees the shared emoticon window (when a conversation window goes).
    void closeEmoticons();
    // The group-send window's emoticon page; window is that window's reference.
    void showGroupEmoticons(QPointer<QWidget> &window, QWidget *groupSend);
    // The ring-tone page of the options dialog; window is the dialog's reference.
    void showRingTones(QPointer<QWidget> &window, QWidget *optionsDialog);
    // "예약 내용 보기": the reserved sends at the mouse pointer.
    void ReservedMsgClick();

    // A link followed in a frame of origin in one of the client's web windows.
    void linkFollowed(const QUrl &link, const QUrl &origin) const;

    QPointer<QWidget> HelpForm;
    QPointer<QWidget> EmoticonForm;

private:
    enum class Sizing { WhenCreated, EveryUse };
    void showWebForm(QPointer<QWidget> &form, QWidget *owner, const QString &objectName, const QString &caption,
                     Sizing sizing, const QUrl &url);
    LinkHandler links() const;

    Services m_services;
};
