#pragma once

#include <string>

// The text form of the control API, one command per line (see README.md). Returns "ok", the
// requested text followed by "ok", or "error: <why>".
class ControlCommand
{
public:
    static std::string execute(const std::string& line);
};
