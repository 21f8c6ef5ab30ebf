#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QPointer>
#include <QTimer>
#include <utility>

// Plays to the focused input what Qt and an input-method engine send it while
// Hangul is composed: preedit and commit events, and what happens when the
// focus moves during a composition. As with ibus-hangul, Qt commits the
// composition into the input being left, then the engine, reset, commits it
// once more into whatever has the focus when its answer arrives.
class InputMethodPlayer : public QObject
{
public:
    enum class FocusChange {
        CommitsAndRepeats, // Qt commits, the engine's reset commits again (ibus-hangul)
        Commits,           // Qt commits, nothing more
        Keeps,             // no input context: the composition stays drawn
    };

    explicit InputMethodPlayer(FocusChange focusChange = FocusChange::CommitsAndRepeats)
        : m_focusChange(focusChange)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    void compose(const QString &preedit)
    {
        m_target = QGuiApplication::focusObject();
        m_preedit = preedit;
        send(QString(), preedit);
    }

    void commit(const QString &text, const QString &nextPreedit = QString())
    {
        m_target = QGuiApplication::focusObject();
        send(text, QString());
        if (!nextPreedit.isEmpty())
            compose(nextPreedit);
        else
            m_preedit.clear();
    }

    // The engine's own commit of what it showed, arriving over the bus after
    // it was reset (as ibus-hangul's does).
    void commitAgain(const QString &text)
    {
        m_target = QGuiApplication::focusObject();
        send(text, QString());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Sent to the input being left just after Qt asked the input context to commit.
        if (event->type() == QEvent::FocusAboutToChange && watched == m_target && !m_preedit.isEmpty()
            && m_focusChange != FocusChange::Keeps) {
            const QString composed = std::exchange(m_preedit, QString());
            send(composed, QString());
            if (m_focusChange == FocusChange::CommitsAndRepeats) {
                // The engine's commit comes back over the bus, after the focus moved.
                QTimer::singleShot(0, this, [composed] {
                    if (QObject *focused = QGuiApplication::focusObject()) {
                        QInputMethodEvent repeat;
                        repeat.setCommitString(composed);
                        QCoreApplication::sendEvent(focused, &repeat);
                    }
                });
            }
        }
        return false;
    }

private:
    void send(const QString &commit, const QString &preedit)
    {
        if (!m_target)
            return;
        QList<QInputMethodEvent::Attribute> attributes;
        if (!preedit.isEmpty())
            attributes.append({QInputMethodEvent::Cursor, int(preedit.size()), 1});
        QInputMethodEvent event(preedit, attributes);
        event.setCommitString(commit);
        QCoreApplication::sendEvent(m_target, &event);
    }

    FocusChange m_focusChange;
    QPointer<QObject> m_target;
    QString m_preedit;
};
