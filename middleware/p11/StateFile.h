#pragma once

#include <map>
#include <string>
#include <vector>

// A flat "key=value" file that holds the persistent state of the virtual readers and tokens.
// Saving writes a temporary file (mode 0600) and renames it over the old one, so a crash never
// leaves half a state behind.
class StateFile
{
public:
    using Map = std::map<std::string, std::string>;

    static bool load(const std::string& path, Map* out);
    static bool save(const std::string& path, const Map& values);
    static bool remove(const std::string& path);
    // Appends to the file (made 0600 when missing); a link is not followed.
    static bool append(const std::string& path, const std::string& text);

    static std::string toHex(const std::vector<unsigned char>& bytes);
    static bool fromHex(const std::string& text, std::vector<unsigned char>* out);
};
