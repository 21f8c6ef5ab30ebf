#include "client/conversations/TSessionForm.h"

TSessionForm::TSessionForm(QWidget *Owner)
    : QWidget(Owner, Qt::Window)
{
}
