#pragma once

#include <QPlainTextEdit>

// A multi-line input whose text travels as code page 949 bytes. Typing,
// pasting, dropping and input-method commits that would hold a character the
// code page cannot hold or pass maxBytes are refused; text set by program is
// kept whole. A line break counts 2 bytes, as CR LF. Text from outside (a
// paste, a drop, a commit) is taken in composed form (NFC), as the code page
// holds Hangul only as whole syllables.
class Cp949TextEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit Cp949TextEdit(qsizetype maxBytes, QWidget *parent = nullptr);

    // The text's length in code page 949 bytes, line breaks as CR LF; a
    // character the code page cannot hold counts 2.
    static qsizetype byteCount(const QString &text);

    // What the input method is composing, not yet part of the text.
    QString composingText() const;
    // The bytes of the text with what is being composed.
    qsizetype draftByteCount() const;
    // Ends a composition: what it shows becomes part of the text. Before the
    // text is taken, so that no syllable stays behind.
    void commitComposition();
    // Why the last text was not taken, until the text changes; empty when it was.
    QString refusal() const { return m_refusal; }

Q_SIGNALS:
    // What is being composed changed; the text may not have.
    void composingChanged();
    // Text that was typed or composed was not taken; refusal() says why.
    void refused();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    // Bytes left beside the text, the selection counted as gone.
    qsizetype room() const;
    // True when inserted in place of the selection keeps the text within bounds.
    bool fits(const QString &inserted) const;
    void refuse(const QString &reason);

    qsizetype m_maxBytes;
    QString m_refusal;
    QString m_refusedBeside; // the text when it was refused
};
