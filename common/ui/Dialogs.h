#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>
#include <optional>

class QValidator;
class QWidget;

// The one way the programs show message boxes, text-input boxes and file
// dialogs. A test scripts the next answers and reads back what was shown; with
// nothing scripted the real dialog runs. parent is the window whose handler
// asks: it is held (WindowHold) while the dialog's loop runs.
namespace Dialogs {

enum class Icon { Information, Warning, Critical, Question };

// Every dialog's frame: a title and the close box, no minimize or maximize
// button, whatever the window manager would add by default.
inline constexpr Qt::WindowFlags windowFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// Shows text, always as plain text, in a box titled with the application's
// name; returns the button pressed.
QMessageBox::StandardButton message(QWidget *parent, Icon icon, const QString &text,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// Shows text like message() but returns at once: for what the user should
// read without the program waiting for it.
void notice(QWidget *parent, Icon icon, const QString &text);

// Asks for one line of text; empty optional when cancelled. A validator
// refuses what it does not accept as it is typed.
std::optional<QString> getText(QWidget *parent, const QString &title, const QString &label,
                               const QString &initial = QString(), QValidator *validator = nullptr);

// Whether the save dialog itself asks before an existing file is replaced.
enum class Replace { Ask, DoNotAsk };

// Asks where to save; empty when cancelled. selectedFilter receives the chosen filter.
QString getSaveFileName(QWidget *parent, const QString &caption, const QString &fileName, const QString &filters,
                        QString *selectedFilter = nullptr, Replace replace = Replace::Ask);

// What a dialog showed, as a test reads it back.
struct Shown
{
    enum class Kind { Message, Notice, TextInput, SaveFile } kind = Kind::Message;
    Icon icon = Icon::Information;
    QString title;
    QString text;    // message text, input label or caption
    QString initial; // a text input's initial text, a save dialog's file name
    QMessageBox::StandardButtons buttons = QMessageBox::NoButton;
};

// Test side: queued answers are used first in, first out; a dialog that finds
// none of its kind queued runs for real.
namespace Script {
void answer(QMessageBox::StandardButton button);
void type(std::optional<QString> text);
void chooseFile(const QString &path, const QString &filter = QString());
QList<Shown> shown();
void clear();
} // namespace Script

} // namespace Dialogs
