#include "common/ui/InputMethodGuard.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QWidget>

namespace {

// The engine answers its reset within milliseconds; a commit much later is
// the user's own.
constexpr int repeatWindowMs = 2000;

// The composition last ended by a focus change, shared by every guarded input
// of the application: the repeat reaches the input that has the focus, not
// the one that was left.
class EndedComposition : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    static EndedComposition &of(QCoreApplication &application)
    {
        auto *found = application.findChild<EndedComposition *>(QString(), Qt::FindDirectChildrenOnly);
        return found ? *found : *new EndedComposition(&application);
    }

    void note(const QString &text)
    {
        m_text = text;
        m_until = QDeadlineTimer(repeatWindowMs);
    }

    // True, once, when text repeats the ended composition.
    bool takeRepeat(const QString &text)
    {
        const bool repeat = !m_text.isEmpty() && text == m_text && !m_until.hasExpired();
        m_text.clear();
        return repeat;
    }

    void forget() { m_text.clear(); }

private:
    QString m_text;
    QDeadlineTimer m_until;
};

} // namespace

InputMethodGuard::InputMethodGuard(QWidget *input, Kind kind)
    : QObject(input)
    , m_kind(kind)
{
    input->installEventFilter(this);
    // A multi-line input's clicks reach its viewport.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(input))
        area->viewport()->installEventFilter(this);
    if (kind == Kind::Password) {
        input->setAttribute(Qt::WA_InputMethodEnabled, false);
        input->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText
                                   | Qt::ImhNoAutoUppercase);
    }
}

void InputMethodGuard::install(QWidget *input, Kind kind)
{
    new InputMethodGuard(input, kind);
}

void InputMethodGuard::noteEndedComposition(const QString &text)
{
    EndedComposition::of(*QCoreApplication::instance()).note(text);
}

bool InputMethodGuard::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::InputMethod: {
        auto *composed = static_cast<QInputMethodEvent *>(event);
        const QString commit = composed->commitString();
        const QString preedit = composed->preeditString();
        if (m_kind == Kind::Password) {
            // Whatever an engine sends here would be typed unseen.
            if (!commit.isEmpty() || !preedit.isEmpty() || composed->replacementLength() != 0) {
                event->accept();
                return true;
            }
            return false;
        }
        EndedComposition &ended = EndedComposition::of(*QCoreApplication::instance());
        if (!commit.isEmpty() && m_composing.isEmpty() && preedit.isEmpty() && ended.takeRepeat(commit)) {
            event->accept();
            return true;
        }
        if (!commit.isEmpty() || !preedit.isEmpty())
            ended.forget();
        m_endedByCommit = !commit.isEmpty() && !m_composing.isEmpty() && preedit.isEmpty() ? commit : QString();
        m_composing = preedit;
        return false;
    }
    case QEvent::KeyPress:
        m_endedByCommit.clear();
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // A click moves the caret under a composition the engine still
        // holds: ibus then commits it twice, fcitx5 at the new place. It is
        // committed where it stands before the click is handled.
        if (!m_composing.isEmpty()) {
            QGuiApplication::inputMethod()->commit();
            // fcitx5 resets its engine, which drops the syllable it showed.
            if (!m_composing.isEmpty()) {
                QInputMethodEvent commit;
                commit.setCommitString(m_composing);
                QCoreApplication::sendEvent(parent(), &commit);
            }
            if (!m_endedByCommit.isEmpty())
                noteEndedComposition(m_endedByCommit);
        }
        return false;
    case QEvent::FocusOut:
        // Qt committed the composition just before the focus left.
        if (!m_endedByCommit.isEmpty())
            noteEndedComposition(m_endedByCommit);
        m_endedByCommit.clear();
        m_composing.clear();
        return false;
    default:
        return QObject::eventFilter(watched, event);
    }
}

#include "InputMethodGuard.moc"
