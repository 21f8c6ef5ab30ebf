/*
 * Wraps a browser view in a window of its own, routes the links it catches to the given handler,
 * and centres itself on first show.
 */
#include "client/web/TWebForm.h"

#include "client/web/LinkCatchingPage.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <QWebEngineView>

using namespace Qt::StringLiterals;

TWebForm::TWebForm(QWidget *Owner, const LinkHandler &links)
    : QWidget(Owner, Qt::Window)
{
    setObjectName(u"TWebForm"_s);
    setWindowTitle(u"Brastovel"_s);
    resize(468, 417);
    EmbeddedWB1 = new QWebEngineView(this);
    EmbeddedWB1->setObjectName(u"EmbeddedWB1"_s);
    // The view is the page's parent, so the page lives exactly as long as the view needs it.
    EmbeddedWB1->setPage(new LinkCatchingPage(links, EmbeddedWB1));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(EmbeddedWB1);
}

void TWebForm::navigate(const QUrl &url)
{
    EmbeddedWB1->load(url);
}

void TWebForm::showEvent(QShowEvent *event)
{
    // Centred on the desktop the first time; where the user left it after that.
    if (!m_placed) {
        // Placing waits until the first show so that size() includes any resize made by the
        // caller.
        m_placed = true;
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()));
    }
    QWidget::showEvent(event);
}
