#pragma once

#include <QIcon>

// The program's icon, for the window, the tray and the logo panel.
QIcon ProductIcon();
