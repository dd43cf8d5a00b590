#pragma once

#include <QString>

// keystead's version, one text wherever the program names it: the About page and the version
// information.
class ProgramVersion
{
public:
    // The installation's "Product/PROD_VERSION" up to a comment in " (...)", then "." and the
    // build number: "2.0.0 (demo)" gives "2.0.0.4201".
    static QString text();
};
