#pragma once

#include <QIcon>

// The product icon at the sizes rendered from its drawing that the screens
// can show (up to 64 pixels at scale 1), for every window and the tray.
QIcon ProductIcon();

// The product icon's name in the desktop's icon theme, where the packages
// and the per-user installation put it.
QString productIconName();

// Names the program's windows after the product's desktop entry and gives
// them its icon, so the desktop groups them under one launcher.
void applyProductIdentity();
