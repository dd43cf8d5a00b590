#include "firefox-helper/BrowserRegistration.h"
#include "firefox-helper/FirefoxProfile.h"
#include "firefox-helper/InstallerRequest.h"

#include <iostream>
#include <string>

// qelvfirefox: registers the token module in the current user's default Firefox profile, or
// removes it, for one request from keystead on standard input.
int main()
{
    const auto hasProfile = [] {
        std::string profile;
        return ffhelper::GetFFConfigDir(profile);
    };
    ffhelper::InstallerRequest request(std::cin, std::cout, ffhelper::DoInstallInBrowser,
                                       ffhelper::DoUninstallFromBrowser, hasProfile);
    return request.run();
}
