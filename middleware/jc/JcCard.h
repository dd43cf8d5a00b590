#pragma once

#include <array>
#include <string>
#include <vector>

// What the library knows about the card behind one reader.
struct JcCard
{
    bool javaCard = true;
    bool initialised = true;
    std::vector<unsigned char> cardInfo;
    std::vector<unsigned char> cardKey; // the CPLC bytes
    std::array<unsigned char, 4> appletVersion{{1, 0, 0, 0}};
    unsigned recycleUsed = 0;
    unsigned recycleMax = 10;
    // Points into the library's retained buffers, which live until the library is unloaded: callers
    // keep the address that JC_GetAppletInfo hands out.
    const std::vector<unsigned char>* secureMessaging = nullptr;

    // The card a reader has before anyone configures it; the card key is derived from the reader
    // name so that different readers report different keys.
    static JcCard defaultFor(const std::string& reader);
};
