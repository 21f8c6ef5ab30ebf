#pragma once

#include <QUrl>

class QWidget;
class WebModule;

// Web pages in the client's own browser windows. The web engine is loaded
// the first time a page is opened; a module that cannot be loaded raises a
// std::runtime_error with the loader's text.
namespace WebWindows {

// The browser module, loaded on first use.
WebModule &module();

// Opens url in a new stand-alone browser window that lives on by itself.
QWidget *openPage(const QUrl &url);

} // namespace WebWindows
