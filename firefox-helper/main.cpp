#include "firefox-helper/BrowserRegistration.h"
#include "firefox-helper/InstallerRequest.h"

#include <iostream>

// qelvfirefox: registers the token module in the current user's default Firefox profile, or
// removes it, for one request from keystead on standard input.
int main()
{
    ffhelper::InstallerRequest request(std::cin, std::cout, ffhelper::DoInstallInBrowser,
                                       ffhelper::DoUninstallFromBrowser);
    return request.run();
}
