#pragma once

#include <string>
#include <sys/stat.h>

// Symbolic links followed by the program itself (to write the file a link leads to rather than
// replace the link), under the rule the kernel applies to links it follows in shared folders
// (fs.protected_symlinks): in a sticky folder that anyone may write, such as /tmp, a link is
// followed only when it belongs to the user or to the folder's owner. Anyone can plant a link
// there; followed, it would send the user's write into a file of the planter's choosing.

// Whether a link with these attributes, lying in a folder with these, may be followed.
bool mayFollowLink(const struct stat& link, const struct stat& folder);

// Whose links are followed.
enum class LinkOwners
{
    // The kernel's rule above.
    KernelRule,
    // The user's own links only, wherever they lie: for a file that is appended to as it is found
    // (the log), where a link of anyone else, even in a folder that is not shared, would send the
    // user's lines into a file of the user's that its maker chose.
    UsersOwn,
};

// The name of the file that `name` leads to: `name` itself when it is no link (or nothing is there
// yet), else where its links lead, each link checked by the rule of `owners`, also when the last one
// leads nowhere (the file is then made there). 0, or EACCES for a link that may not be followed,
// ELOOP for too many links, or the errno of a link that cannot be read.
int followOwnLinks(const std::string& name, std::string& file, LinkOwners owners = LinkOwners::KernelRule);
