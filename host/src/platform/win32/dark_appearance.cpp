/*
 * Reaches the view's profile through ICoreWebView2_13 and sets its preferred colour scheme to dark
 * or automatic; when the interface or profile cannot be had, it returns without telling the
 * caller.
 */
#include "platform/win32/dark_appearance.h"

#include <wrl/client.h>

namespace quadrel::win32 {

void prefer_page_colour_scheme(ICoreWebView2* view, bool dark) {
    Microsoft::WRL::ComPtr<ICoreWebView2_13> view13;
    Microsoft::WRL::ComPtr<ICoreWebView2Profile> profile;
    if (FAILED(view->QueryInterface(IID_PPV_ARGS(&view13))) || FAILED(view13->get_Profile(&profile)) || !profile)
        return;
    profile->put_PreferredColorScheme(dark ? COREWEBVIEW2_PREFERRED_COLOR_SCHEME_DARK
                                           : COREWEBVIEW2_PREFERRED_COLOR_SCHEME_AUTO);
}

}  // namespace quadrel::win32
