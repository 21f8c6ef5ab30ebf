#pragma once

#include <QPlainTextEdit>

// A multi-line input whose text travels as code page 949 bytes. Typing,
// pasting, dropping and input-method commits that would hold a character the
// code page cannot hold or pass maxBytes are refused; text set by program is
// kept whole. A line break counts 2 bytes, as CR LF.
class Cp949TextEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit Cp949TextEdit(qsizetype maxBytes, QWidget *parent = nullptr);

    // The text's length in code page 949 bytes, line breaks as CR LF; a
    // character the code page cannot hold counts 2.
    static qsizetype byteCount(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    // True when inserted in place of the selection keeps the text within bounds.
    bool fits(const QString &inserted) const;

    qsizetype m_maxBytes;
};
