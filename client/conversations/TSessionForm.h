#pragma once

#include "client/conversations/TLGN.h"

#include <QWidget>

// A conversation window with one contact; a top-level window owned by the
// main window. So far it only carries its partner.
class TSessionForm : public QWidget
{
public:
    explicit TSessionForm(QWidget *Owner);

    TLGN LGN;
};
