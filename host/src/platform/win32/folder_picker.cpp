/*
 * Shows the system's file dialog in folder mode and returns the chosen path as UTF-8; each COM
 * step runs only if the one before it succeeded, and otherwise the result stays empty.
 */
#include "platform/win32/folder_picker.h"

#include <objbase.h>
#include <shobjidl.h>

#include "system/win32/util/texto_largo.h"

namespace quadrel::win32 {

std::optional<std::string> pick_local_folder(HWND owner, const std::string& title) {
    // Fails if the thread already has another apartment model; the dialog is still tried, but
    // CoUninitialize is then skipped, since only a successful call may be balanced.
    const HRESULT apartment = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    std::optional<std::string> chosen;
    IFileOpenDialog* dialog = nullptr;
    if (SUCCEEDED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                     reinterpret_cast<void**>(&dialog)))) {
        FILEOPENDIALOGOPTIONS options = 0;
        dialog->GetOptions(&options);
        // Added to the dialog's default options, which are kept.
        dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
        dialog->SetTitle(largo_de_utf8(title).c_str());
        IShellItem* item = nullptr;
        // Cancelling makes Show return a failure code, so no result is asked for.
        if (SUCCEEDED(dialog->Show(owner)) && SUCCEEDED(dialog->GetResult(&item))) {
            wchar_t* path = nullptr;
            if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
                chosen = utf8_de_largo(path);
                ::CoTaskMemFree(path);
            }
            item->Release();
        }
        dialog->Release();
    }
    if (SUCCEEDED(apartment)) ::CoUninitialize();
    return chosen;
}


}  // namespace quadrel::win32
