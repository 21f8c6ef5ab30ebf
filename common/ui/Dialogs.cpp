/*
 * Each dialog function first logs what it was asked to show. All but notice() then look in the
 * queue for their kind: a queued answer is taken off and returned with no window, otherwise a
 * modal Qt dialog runs while a WindowHold protects the parent. Log and queues live in one state
 * shared by the whole process, so a test has to queue its answers before the code under test opens
 * the dialog, and clear() what is left over.
 */
#include "common/ui/Dialogs.h"

#include "common/ui/InputMethodGuard.h"
#include "common/ui/WindowHold.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <deque>
#include <utility>

namespace Dialogs {
namespace {

// One queue for each kind of dialog: answers keep their order within a kind, while the order
// between kinds does not matter.
struct ScriptState
{
    std::deque<QMessageBox::StandardButton> answers;
    // An empty optional here plays a cancelled input, unlike an empty queue, which lets the real
    // dialog run.
    std::deque<std::optional<QString>> texts;
    std::deque<std::pair<QString, QString>> files;
    QList<Shown> shown;
};

ScriptState &state()
{
    static ScriptState s;
    return s;
}

QString title()
{
    return QCoreApplication::applicationName();
}

QMessageBox::Icon toQt(Icon icon)
{
    switch (icon) {
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Warning:
        return QMessageBox::Warning;
    case Icon::Critical:
        return QMessageBox::Critical;
    case Icon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

} // namespace

QMessageBox::StandardButton message(QWidget *parent, Icon icon, const QString &text,
                                    QMessageBox::StandardButtons buttons)
{
    // Logged before the queue is looked at, so scripted and real boxes both appear in shown().
    state().shown.append({Shown::Kind::Message, icon, title(), text, QString(), buttons});
    if (!state().answers.empty()) {
        const auto answer = state().answers.front();
        state().answers.pop_front();
        return answer;
    }
    WindowHold hold(parent);
    QMessageBox box(toQt(icon), title(), text, buttons, parent);
    // Texts carry what came from the network or a person.
    box.setTextFormat(Qt::PlainText);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void notice(QWidget *parent, Icon icon, const QString &text)
{
    state().shown.append({Shown::Kind::Notice, icon, title(), text, QString(), QMessageBox::Ok});
    // No loop runs here, so no WindowHold is needed; the box outlives this call and deletes itself
    // when closed.
    auto *box = new QMessageBox(toQt(icon), title(), text, QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

std::optional<QString> getText(QWidget *parent, const QString &caption, const QString &label, const QString &initial,
                               QValidator *validator)
{
    state().shown.append({Shown::Kind::TextInput, Icon::Question, caption, label, initial, QMessageBox::NoButton});
    if (!state().texts.empty()) {
        // Returned as queued: the validator is not asked about a scripted text.
        auto text = state().texts.front();
        state().texts.pop_front();
        return text;
    }
    WindowHold hold(parent);
    QInputDialog dialog(parent, windowFlags);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(label);
    dialog.setTextValue(initial);
    // QInputDialog gives no access to its line edit, so it is looked up among the children, after
    // setTextValue() has put the dialog in text mode.
    auto *line = dialog.findChild<QLineEdit *>();
    InputMethodGuard::install(line);
    if (validator)
        line->setValidator(validator);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

QString getSaveFileName(QWidget *parent, const QString &caption, const QString &fileName, const QString &filters,
                        QString *selectedFilter, Replace replace)
{
    state().shown.append({Shown::Kind::SaveFile, Icon::Question, caption, caption, fileName, QMessageBox::NoButton});
    if (!state().files.empty()) {
        const auto [path, filter] = state().files.front();
        state().files.pop_front();
        // Mirrors the real dialog, for which selectedFilter may be null too.
        if (selectedFilter)
            *selectedFilter = filter;
        return path;
    }
    WindowHold hold(parent);
    return QFileDialog::getSaveFileName(parent, caption, fileName, filters, selectedFilter,
                                        replace == Replace::Ask ? QFileDialog::Options()
                                                                : QFileDialog::DontConfirmOverwrite);
}

namespace Script {

void answer(QMessageBox::StandardButton button)
{
    state().answers.push_back(button);
}

void type(std::optional<QString> text)
{
    state().texts.push_back(std::move(text));
}

void chooseFile(const QString &path, const QString &filter)
{
    state().files.emplace_back(path, filter);
}

QList<Shown> shown()
{
    return state().shown;
}

void clear()
{
    // Drops the log together with answers nobody took, which would otherwise reach the next dialog
    // of their kind.
    state() = ScriptState{};
}

} // namespace Script
} // namespace Dialogs
