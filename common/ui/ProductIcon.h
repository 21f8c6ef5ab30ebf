#pragma once

#include <QIcon>

// The product icon at the sizes rendered from its drawing that the screens
// can show (up to 64 pixels at scale 1), for every window and the tray.
QIcon ProductIcon();

// Names the program's windows after the product's desktop entry and gives
// them its icon, so the desktop groups them under one launcher.
void applyProductIdentity();
