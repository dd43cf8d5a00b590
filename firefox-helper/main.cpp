#include "firefox-helper/BrowserRegistration.h"
#include "firefox-helper/FirefoxProfile.h"
#include "firefox-helper/InstallerRequest.h"

#include <iostream>
#include <string>

// qelvfirefox: registers the token module in the current user's default Firefox profile, or
// removes it, for one request from keystead on standard input.
int main()
{
    const auto hasProfile = [](std::string& folder) {
        std::string profile;
        if (ffhelper::GetFFConfigDir(profile))
            return true;
        if (ffhelper::GetFirefoxFolder(folder) && folder.size() > 1)
            folder.pop_back(); // the trailing slash
        return false;
    };
    ffhelper::InstallerRequest request(std::cin, std::cout, ffhelper::DoInstallInBrowser,
                                       ffhelper::DoUninstallFromBrowser, hasProfile);
    return request.run();
}
