#pragma once

class QWebEnginePage;

namespace PageActions {

// Gives the page's actions (its context menu, the browser windows' bars)
// Korean captions: the engine's catalogue does not cover them. The actions
// that would open a window or download a file, which these windows do not
// do, are left out of the menu rather than doing nothing.
void setUp(QWebEnginePage *page);

} // namespace PageActions
