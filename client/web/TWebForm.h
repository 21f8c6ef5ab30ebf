#pragma once

#include "client/web/WebModule.h"

#include <QWidget>

class QWebEngineView;

// A plain window holding one browser view that fills it. Its users set
// caption and size, show it and navigate; closing it only hides it.
class TWebForm : public QWidget
{
    Q_OBJECT

public:
    TWebForm(QWidget *Owner, const LinkHandler &links);

    void navigate(const QUrl &url);

    QWebEngineView *EmbeddedWB1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_placed = false;
};
