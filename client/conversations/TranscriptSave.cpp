#include "client/conversations/TranscriptSave.h"

#include "client/conversations/TranscriptExport.h"
#include "common/ui/Dialogs.h"
#include "common/ui/WindowHold.h"

#include <QFileInfo>
#include <QSaveFile>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

void write(const QString &fileName, const QList<TranscriptEntry> &entries)
{
    // Only the exact ".rtf" gives rich text; ".RTF" and everything else plain text.
    const bool rich = fileName.endsWith(u".rtf"_s, Qt::CaseSensitive);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(rich ? TranscriptExport::rtf(entries) : TranscriptExport::text(entries)) < 0 || !file.commit())
        throw std::runtime_error(
            u"대화내용을 %1에 저장할 수 없습니다. 다른 폴더나 이름을 골라 다시 저장하십시오. (%2)"_s
                .arg(fileName, file.errorString())
                .toStdString());
}

} // namespace

void TranscriptSave::saveAs(QWidget *owner, QList<TranscriptEntry> entries)
{
    const QString richFilter = u"서식있는 텍스트 문서(*.rtf)"_s;
    const QString plainFilter = u"텍스트 문서(*.txt)"_s;
    QString filter;
    // The dialog would ask about the name as typed; the question below is
    // about the file that is really written.
    QString fileName = Dialogs::getSaveFileName(owner, QString(), u"*.rtf"_s, richFilter + u";;"_s + plainFilter,
                                                &filter, Dialogs::Replace::DoNotAsk);
    if (fileName.isEmpty() || isGone(owner))
        return;
    // A name without an extension takes the chosen format's; plain text when
    // none was chosen.
    if (!QFileInfo(fileName).fileName().contains(QLatin1Char('.')))
        fileName += filter == richFilter ? u".rtf"_s : u".txt"_s;
    if (QFileInfo::exists(fileName)) {
        const QString question = u"%1 파일이 이미 있습니다.\n바꾸시겠습니까?"_s.arg(QFileInfo(fileName).fileName());
        if (Dialogs::message(owner, Dialogs::Icon::Question, question, QMessageBox::Yes | QMessageBox::No)
                != QMessageBox::Yes
            || isGone(owner))
            return;
    }
    write(fileName, entries);
}
