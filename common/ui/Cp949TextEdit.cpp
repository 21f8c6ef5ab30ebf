#include "common/ui/Cp949TextEdit.h"

#include "common/Cp949.h"
#include "common/ui/Dialogs.h"
#include "common/ui/InputMethodGuard.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextLayout>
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

// One character at a time: a surrogate pair is one.
qsizetype characterLength(QStringView text, qsizetype at)
{
    return text.at(at).isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
}

// Line breaks as the editor keeps them, in composed form.
QString plainComposed(const QString &text)
{
    QString plain = text.normalized(QString::NormalizationForm_C);
    return plain.replace(u"\r\n"_s, u"\n"_s).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// The first character that may not be typed, with its code point, for a
// message that names it; empty when there is none.
QString firstRefusedCharacter(const QString &plain)
{
    for (qsizetype at = 0; at < plain.size();) {
        const qsizetype length = characterLength(plain, at);
        const QStringView character = QStringView(plain).mid(at, length);
        if (character != u"\n" && !Cp949::canType(character)) {
            const char32_t code = QStringView(character).toUcs4().value(0);
            return u"'%1'(U+%2)"_s.arg(character.toString(),
                                       QString::number(code, 16).toUpper().rightJustified(4, u'0'));
        }
        at += length;
    }
    return {};
}

// The longest front of plain within bytes, cut between characters.
QString frontWithin(const QString &plain, qsizetype bytes)
{
    qsizetype used = 0;
    qsizetype at = 0;
    while (at < plain.size()) {
        const qsizetype length = characterLength(plain, at);
        const qsizetype size = Cp949TextEdit::byteCount(plain.mid(at, length));
        if (used + size > bytes)
            break;
        used += size;
        at += length;
    }
    return plain.left(at);
}

// The composition drawn struck through in red: it will not fit when committed.
QList<QInputMethodEvent::Attribute> markedAsNotFitting(const QInputMethodEvent &event)
{
    QTextCharFormat notFitting;
    notFitting.setForeground(Qt::red);
    notFitting.setFontStrikeOut(true);
    QList<QInputMethodEvent::Attribute> attributes;
    bool marked = false;
    for (QInputMethodEvent::Attribute attribute : event.attributes()) {
        if (attribute.type == QInputMethodEvent::TextFormat) {
            QTextCharFormat format = attribute.value.value<QTextFormat>().toCharFormat();
            format.merge(notFitting);
            attribute.value = QTextFormat(format);
            marked = true;
        }
        attributes.append(attribute);
    }
    if (!marked)
        attributes.append({QInputMethodEvent::TextFormat, 0, int(event.preeditString().size()), notFitting});
    return attributes;
}

} // namespace

Cp949TextEdit::Cp949TextEdit(qsizetype maxBytes, QWidget *parent)
    : QPlainTextEdit(parent)
    , m_maxBytes(maxBytes)
{
    InputMethodGuard::install(this);
    // Before any other handler of the change, which may show the refusal. A
    // new composition is a change of the document, not of the text.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_refusal.isEmpty() && toPlainText() != m_refusedBeside)
            m_refusal.clear();
    });
}

qsizetype Cp949TextEdit::byteCount(const QString &text)
{
    qsizetype count = 0;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype length = characterLength(text, at);
        const QStringView character = QStringView(text).mid(at, length);
        if (character == u"\n")
            count += 2;
        else
            count += Cp949::canEncode(character) ? Cp949::byteLength(character) : 2;
        at += length;
    }
    return count;
}

QString Cp949TextEdit::composingText() const
{
    const QTextLayout *layout = textCursor().block().layout();
    return layout ? layout->preeditAreaText() : QString();
}

qsizetype Cp949TextEdit::draftByteCount() const
{
    return byteCount(toPlainText()) + byteCount(composingText());
}

void Cp949TextEdit::commitComposition()
{
    const QString composing = composingText();
    if (composing.isEmpty())
        return;
    if (hasFocus())
        QGuiApplication::inputMethod()->commit();
    if (!composingText().isEmpty()) {
        // No input method took it back: what is shown is what is meant.
        QInputMethodEvent commit;
        commit.setCommitString(composing);
        QCoreApplication::sendEvent(this, &commit);
        if (hasFocus())
            QGuiApplication::inputMethod()->reset();
    }
    // An engine commits its composition once more when it is reset.
    InputMethodGuard::noteEndedComposition(composing);
}

qsizetype Cp949TextEdit::room() const
{
    return m_maxBytes - (byteCount(toPlainText()) - byteCount(textCursor().selection().toPlainText()));
}

bool Cp949TextEdit::fits(const QString &inserted) const
{
    const QString plain = plainComposed(inserted);
    return firstRefusedCharacter(plain).isEmpty() && byteCount(plain) <= room();
}

void Cp949TextEdit::refuse(const QString &reason)
{
    m_refusal = reason;
    m_refusedBeside = toPlainText();
    Q_EMIT refused();
}

void Cp949TextEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Every Enter is one plain line break, whatever the modifiers.
        if (!isReadOnly()) {
            if (fits(u"\n"_s))
                insertPlainText(u"\n"_s);
            else
                refuse(u"%1자를 넘어 줄을 더 바꿀 수 없습니다."_s.arg(m_maxBytes));
        }
        event->accept();
        return;
    }
    if (insertsText(*event) && event->text() != plainComposed(event->text()) && fits(event->text())) {
        insertPlainText(plainComposed(event->text()));
        event->accept();
        return;
    }
    if (insertsText(*event) && !fits(event->text())) {
        const QString character = firstRefusedCharacter(plainComposed(event->text()));
        refuse(character.isEmpty() ? u"%1자를 넘어 더 쓸 수 없습니다."_s.arg(m_maxBytes)
                                   : u"%1 글자는 보낼 수 없어 넣지 않았습니다."_s.arg(character));
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void Cp949TextEdit::inputMethodEvent(QInputMethodEvent *event)
{
    const QString composingBefore = composingText();
    QString commit = plainComposed(event->commitString());
    QString refusal;
    if (!commit.isEmpty() && !fits(commit)) {
        const QString character = firstRefusedCharacter(commit);
        refusal =
            character.isEmpty()
                ? u"'%1'은(는) %2자를 넘어 넣지 못했습니다. 내용을 줄인 뒤 다시 쓰십시오."_s.arg(commit).arg(m_maxBytes)
                : u"%1 글자는 보낼 수 없어 넣지 않았습니다."_s.arg(character);
        commit.clear();
    }
    const bool preeditFits = byteCount(commit) + byteCount(event->preeditString()) <= room();
    QInputMethodEvent taken(event->preeditString(), preeditFits ? event->attributes() : markedAsNotFitting(*event));
    if (!commit.isEmpty() || event->commitString().isEmpty())
        taken.setCommitString(commit, event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&taken);
    event->accept();
    if (composingText() != composingBefore)
        Q_EMIT composingChanged();
    if (!refusal.isEmpty())
        refuse(refusal);
}

void Cp949TextEdit::insertFromMimeData(const QMimeData *source)
{
    if (!source->hasText())
        return;
    const QString plain = plainComposed(source->text());
    const QString character = firstRefusedCharacter(plain);
    if (!character.isEmpty()) {
        Dialogs::notice(
            this, Dialogs::Icon::Warning,
            u"붙일 글에 보낼 수 없는 글자 %1이(가) 있어 붙이지 않았습니다. 그 글자를 빼고 다시 붙이십시오."_s.arg(
                character));
        return;
    }
    if (byteCount(plain) <= room()) {
        insertPlainText(plain);
        return;
    }
    const QString front = frontWithin(plain, room());
    if (front.isEmpty()) {
        Dialogs::notice(
            this, Dialogs::Icon::Information,
            u"%1자까지 넣을 수 있어 더 붙일 수 없습니다. 내용을 줄인 뒤 다시 붙이십시오."_s.arg(m_maxBytes));
        return;
    }
    insertPlainText(front);
    Dialogs::notice(this, Dialogs::Icon::Information, u"%1자까지 넣을 수 있어 앞부분만 붙였습니다."_s.arg(m_maxBytes));
}
