#pragma once

#include <QIcon>

// The product icon at every size rendered from its drawing, for every window
// and the tray.
QIcon ProductIcon();

// Names the program's windows after the product's desktop entry and gives
// them its icon, so the desktop groups them under one launcher.
void applyProductIdentity();
