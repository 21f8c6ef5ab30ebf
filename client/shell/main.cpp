/*
 * Answers the information options first; any other start goes to ClientStartup::run, with a
 * callback that enters Application::exec(). Whichever of the two ends the program, its result is
 * the process's exit status.
 */
#include "client/shell/ClientStartup.h"
#include "client/shell/TMainForm.h"
#include "common/InfoOptions.h"
#include "common/ui/Application.h"

namespace {

// The exit statuses and the /noau rule are written out by hand here, so a change to either needs
// the same change in this text.
const char usage[] = "사용법: brastovel [/noau]\n"
                     "       brastovel --help | --version\n"
                     "\n"
                     "Brastovel 메신저를 시작합니다. 이미 실행 중이면 실행 중인 창을 앞으로 불러오고 끝납니다.\n"
                     "\n"
                     "  /noau      시작할 때 업데이트 확인을 건너뜁니다 (첫 번째 인자일 때만).\n"
                     "  --help     이 도움말을 보여 주고 끝납니다.\n"
                     "  --version  버전을 보여 주고 끝납니다.\n"
                     "\n"
                     "종료 상태:\n"
                     "  0  프로그램이 정상적으로 끝났거나 이미 실행 중인 Brastovel의 창을 불러왔습니다.\n"
                     "  1  이미 실행 중인 Brastovel이 응답하지 않습니다.\n"
                     "  2  알 수 없는 옵션이 있습니다.\n";

} // namespace

int main(int argc, char **argv)
{
    // Answered before anything starts: no lock, no display, no settings.
    if (const std::optional<int> status = InfoOptions::answer(argc, argv, "Brastovel", "brastovel", usage))
        return *status;

    return ClientStartup::run(argc, argv, [](TMainForm &) { return Application::exec(); });
}
