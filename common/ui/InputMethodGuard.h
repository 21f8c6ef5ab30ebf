#pragma once

#include <QObject>
#include <QString>

class QWidget;

// Guards an input against what input methods do at the edges of a
// composition. When the focus moves, Qt commits the composing syllable into
// the input being left, and the engine, reset, commits it once more into
// whatever input has the focus by then; that repeat is dropped. A click into
// the input commits the composing syllable where it stands before the caret
// moves. A password input takes no composed text at all.
class InputMethodGuard : public QObject
{
    Q_OBJECT

public:
    enum class Kind { Text, Password };

    // Guards input for as long as it lives.
    static void install(QWidget *input, Kind kind = Kind::Text);

    // The program itself ended a composition that showed text (before a
    // send): the engine's repeat of it is dropped as well.
    static void noteEndedComposition(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    InputMethodGuard(QWidget *input, Kind kind);

    Kind m_kind;
    QString m_composing;     // what the input method shows in the input
    QString m_endedByCommit; // the composition the last commit ended, until a key or more composing
};
