#include "common/ui/Cp949TextEdit.h"

#include "common/Cp949.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Whether the editor would insert the key's text. Broader than printable on
// purpose: the editor also takes format and private-use characters and
// surrogate pairs, which must meet the same rule.
bool insertsText(const QKeyEvent &event)
{
    const QString text = event.text();
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        return false;
    if (text.at(0).category() == QChar::Other_Format)
        return true;
    // Control with or without Shift is a shortcut, not text.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    return modifiers != Qt::ControlModifier && modifiers != (Qt::ShiftModifier | Qt::ControlModifier);
}

} // namespace

Cp949TextEdit::Cp949TextEdit(qsizetype maxBytes, QWidget *parent)
    : QPlainTextEdit(parent)
    , m_maxBytes(maxBytes)
{
}

qsizetype Cp949TextEdit::byteCount(const QString &text)
{
    qsizetype count = 0;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype length = text.at(at).isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
        const QStringView character = QStringView(text).mid(at, length);
        if (character == u"\n")
            count += 2;
        else
            count += Cp949::canEncode(character) ? Cp949::byteLength(character) : 2;
        at += length;
    }
    return count;
}

bool Cp949TextEdit::fits(const QString &inserted) const
{
    QString plain = inserted;
    plain.replace(u"\r\n"_s, u"\n"_s).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (!Cp949::canType(QString(plain).remove(QLatin1Char('\n'))))
        return false;
    const QTextCursor cursor = textCursor();
    const qsizetype kept = byteCount(toPlainText()) - byteCount(cursor.selection().toPlainText());
    return kept + byteCount(plain) <= m_maxBytes;
}

void Cp949TextEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Every Enter is one plain line break, whatever the modifiers.
        if (!isReadOnly() && fits(u"\n"_s))
            insertPlainText(u"\n"_s);
        event->accept();
        return;
    }
    if (insertsText(*event) && !fits(event->text())) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void Cp949TextEdit::inputMethodEvent(QInputMethodEvent *event)
{
    if (!event->commitString().isEmpty() && !fits(event->commitString())) {
        // The composition is dropped rather than half taken.
        QInputMethodEvent refused;
        QPlainTextEdit::inputMethodEvent(&refused);
        event->accept();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void Cp949TextEdit::insertFromMimeData(const QMimeData *source)
{
    if (!source->hasText() || !fits(source->text()))
        return;
    QString plain = source->text();
    insertPlainText(plain.replace(u"\r\n"_s, u"\n"_s));
}
