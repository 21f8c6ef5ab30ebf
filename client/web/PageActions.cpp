/*
 * Walks a table that pairs the web engine's page actions with Korean captions, sets each caption
 * on the page's own action object, and then hides the actions for new windows, downloads, page
 * source and inspection. Both steps change only the page passed in, so each new page needs its own
 * call.
 */
#include "client/web/PageActions.h"

#include <QAction>
#include <QWebEnginePage>
#include <iterator>

using namespace Qt::StringLiterals;

namespace PageActions {

void setUp(QWebEnginePage *page)
{
    using P = QWebEnginePage;
    // Order does not matter here, as each entry names its action. An action that is hidden below
    // still needs its entry, because the count check covers it too.
    const struct
    {
        P::WebAction action;
        QString caption;
    } captions[] = {
        {P::Back, u"뒤로"_s},
        {P::Forward, u"앞으로"_s},
        {P::Stop, u"중지"_s},
        {P::Reload, u"새로 고침"_s},
        {P::Cut, u"잘라내기"_s},
        {P::Copy, u"복사"_s},
        {P::Paste, u"붙여넣기"_s},
        {P::Undo, u"실행 취소"_s},
        {P::Redo, u"다시 실행"_s},
        {P::SelectAll, u"모두 선택"_s},
        {P::ReloadAndBypassCache, u"캐시 없이 새로 고침"_s},
        {P::PasteAndMatchStyle, u"서식 없이 붙여넣기"_s},
        {P::OpenLinkInThisWindow, u"이 창에서 링크 열기"_s},
        {P::OpenLinkInNewWindow, u"새 창에서 링크 열기"_s},
        {P::OpenLinkInNewTab, u"새 탭에서 링크 열기"_s},
        {P::CopyLinkToClipboard, u"링크 주소 복사"_s},
        {P::DownloadLinkToDisk, u"링크된 파일 저장"_s},
        {P::CopyImageToClipboard, u"이미지 복사"_s},
        {P::CopyImageUrlToClipboard, u"이미지 주소 복사"_s},
        {P::DownloadImageToDisk, u"이미지 저장"_s},
        {P::CopyMediaUrlToClipboard, u"미디어 주소 복사"_s},
        {P::ToggleMediaControls, u"컨트롤 표시"_s},
        {P::ToggleMediaLoop, u"반복 재생"_s},
        {P::ToggleMediaPlayPause, u"재생/일시 정지"_s},
        {P::ToggleMediaMute, u"음소거"_s},
        {P::DownloadMediaToDisk, u"미디어 저장"_s},
        {P::InspectElement, u"요소 검사"_s},
        {P::ExitFullScreen, u"전체 화면 끝내기"_s},
        {P::RequestClose, u"페이지 닫기"_s},
        {P::Unselect, u"선택 해제"_s},
        {P::SavePage, u"페이지 저장"_s},
        {P::OpenLinkInNewBackgroundTab, u"뒤쪽 새 탭에서 링크 열기"_s},
        {P::ViewSource, u"페이지 소스 보기"_s},
        {P::ToggleBold, u"굵게"_s},
        {P::ToggleItalic, u"기울임꼴"_s},
        {P::ToggleUnderline, u"밑줄"_s},
        {P::ToggleStrikethrough, u"취소선"_s},
        {P::AlignLeft, u"왼쪽 맞춤"_s},
        {P::AlignCenter, u"가운데 맞춤"_s},
        {P::AlignRight, u"오른쪽 맞춤"_s},
        {P::AlignJustified, u"양쪽 맞춤"_s},
        {P::Indent, u"들여쓰기"_s},
        {P::Outdent, u"내어쓰기"_s},
        {P::InsertOrderedList, u"번호 매기기 목록"_s},
        {P::InsertUnorderedList, u"글머리 기호 목록"_s},
    };
    // Stops the build when a Qt version adds an action without a caption here. Only the number is
    // compared, so list each action once: a duplicate would make up for a missing one.
    static_assert(std::size(captions) == P::WebActionCount, "every page action has a Korean caption");
    for (const auto &entry : captions)
        page->action(entry.action)->setText(entry.caption);

    // An invisible action disappears from every menu or bar that shows it, whereas a disabled one
    // would remain there greyed out.
    for (P::WebAction unsupported :
         {P::OpenLinkInNewWindow, P::OpenLinkInNewTab, P::OpenLinkInNewBackgroundTab, P::DownloadLinkToDisk,
          P::DownloadImageToDisk, P::DownloadMediaToDisk, P::SavePage, P::ViewSource, P::InspectElement})
        page->action(unsupported)->setVisible(false);
}

} // namespace PageActions
