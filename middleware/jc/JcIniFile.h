#pragma once

#include <string>
#include <vector>

// A small INI reader: "[section]" lines, "key = value" lines, blank lines and comments starting
// with ';' or '#'. Keys compare case-insensitively; values keep their inner spaces.
class JcIniFile
{
public:
    struct Entry
    {
        std::string key;
        std::string value;
        int line = 0;
    };
    struct Section
    {
        std::string name;
        int line = 0;
        std::vector<Entry> entries;
    };

    // Returns false when the file cannot be read.
    bool load(const std::string& path);
    void parse(const std::string& text);

    const std::vector<Section>& sections() const { return sections_; }
    // Line numbers of lines that are neither sections, entries, comments nor blank.
    const std::vector<int>& badLines() const { return badLines_; }

    static std::string trimmed(const std::string& text);
    static bool equalsIgnoreCase(const std::string& a, const std::string& b);

private:
    std::vector<Section> sections_;
    std::vector<int> badLines_;
};
