#pragma once

#include <QString>
#include <QUrl>

class QWidget;
class WebModule;

// Web pages in the client's own browser windows. The web engine is loaded
// the first time a page is opened; an engine that cannot be started raises a
// std::runtime_error whose Korean text gives the cause, and the program goes on.
namespace WebWindows {

// The browser module, loaded on first use.
WebModule &module();

// Opens url in a new stand-alone browser window that lives on by itself.
QWidget *openPage(const QUrl &url);

// Frees every browser window still open. The engine's profile must outlive
// its pages, so this runs before the application ends.
void closeAll();

// Where the module is looked for: beside the program unless a test moves it.
void setModuleDirectory(const QString &directory);

} // namespace WebWindows
