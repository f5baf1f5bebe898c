#include "platform/win32/question_dialog.h"

#include <commctrl.h>

#include <iterator>
#include <string>

#include "system/win32/util/texto_largo.h"

namespace quadrel::win32 {
namespace {

constexpr int REFUSE = 100;
constexpr int ACCEPT = 101;

// The first letter is the button's Alt key.
std::wstring with_mnemonic(const std::string& label) { return L"&" + largo_de_utf8(label); }

// The task dialog is in the common controls of version 6 only, which the
// application manifest asks for.
using ShowTaskDialog = decltype(&::TaskDialogIndirect);
ShowTaskDialog task_dialog() {
    HMODULE controls = ::GetModuleHandleW(L"comctl32.dll");
    if (!controls) controls = ::LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return controls ? reinterpret_cast<ShowTaskDialog>(
                          reinterpret_cast<void*>(::GetProcAddress(controls, "TaskDialogIndirect")))
                    : nullptr;
}

}  // namespace

void ask_question(HWND parent, const platform::Question& question, const platform::Answered& answered) {
    const std::wstring title = largo_de_utf8(question.title);
    const std::wstring text = largo_de_utf8(question.text);
    const std::wstring detail = largo_de_utf8(question.detail);
    const std::wstring refuse = with_mnemonic(question.refuse);
    const std::wstring accept = with_mnemonic(question.accept);
    if (ShowTaskDialog show = task_dialog()) {
        const TASKDIALOG_BUTTON buttons[] = {{REFUSE, refuse.c_str()}, {ACCEPT, accept.c_str()}};
        TASKDIALOGCONFIG dialog{};
        dialog.cbSize = sizeof dialog;
        dialog.hwndParent = parent;
        // Esc and the close box: dismissed, not refused.
        dialog.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
        dialog.pszWindowTitle = title.c_str();
        dialog.pszMainInstruction = text.c_str();
        dialog.pszContent = detail.c_str();
        dialog.cButtons = static_cast<UINT>(std::size(buttons));
        dialog.pButtons = buttons;
        // Enter alone never says yes.
        dialog.nDefaultButton = REFUSE;
        int chosen = 0;
        if (SUCCEEDED(show(&dialog, &chosen, nullptr, nullptr))) {
            answered(chosen == ACCEPT   ? platform::Answer::Accepted
                     : chosen == REFUSE ? platform::Answer::Refused
                                        : platform::Answer::Dismissed);
            return;
        }
    }
    // Yes and No stand for the two answers; No is the default.
    const std::wstring both = text + L"\n\n" + detail;
    const int chosen =
        ::MessageBoxW(parent, both.c_str(), title.c_str(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    answered(chosen == IDYES ? platform::Answer::Accepted
             : chosen == IDNO ? platform::Answer::Refused
                              : platform::Answer::Dismissed);
}

}  // namespace quadrel::win32
