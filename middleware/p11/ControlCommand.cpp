/*
 * Parses one control line into whitespace-separated words and dispatches on the first word to
 * SimModule or FaultControl. Their return codes become the "ok" or "error: ..." answers that the
 * channel writes back. Numeric arguments go through parseNumber, so decimal, 0x hex and
 * leading-zero octal all work. Texts that may hold blanks (model, manufacturer, blank) are taken
 * as the trimmed rest of the line instead. Each command's tests short-circuit, so a line whose
 * arguments fail to parse falls through to the closing unknown-command answer.
 */
#include "middleware/p11/ControlCommand.h"

#include "middleware/p11/FaultControl.h"
#include "middleware/p11/IniFile.h"
#include "middleware/p11/SimModule.h"
#include "middleware/p11/StateFile.h"

#include <sstream>
#include <vector>

namespace {

std::string result(int rc)
{
    // Any nonzero code from the module gets the same text; the code itself is not reported.
    return rc == 0 ? "ok" : "error: rejected (unknown slot, object or state)";
}

// The rest of the line after `words` leading words, for texts with blanks (models, readers).
std::string tail(const std::string& line, size_t words)
{
    std::istringstream in(line);
    std::string word;
    // Each extraction just consumes one word; with fewer words than asked, rest stays empty.
    // Example: tail("model 2  Smart Card X", 2) skips "model" and "2" and returns "Smart Card X".
    for (size_t i = 0; i < words && in >> word; ++i) {
    }
    std::string rest;
    std::getline(in, rest);
    return trimmed(rest);
}

} // namespace

std::string ControlCommand::execute(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) {
        words.push_back(w);
    }
    if (words.empty()) {
        return "error: empty command";
    }
    const std::string& cmd = words[0];
    // n[i] holds word i's value only after number(i) has succeeded on it; every other slot stays
    // 0.
    std::vector<unsigned long> n(words.size(), 0);
    auto number = [&](size_t i) {
        return i < words.size() && parseNumber(words[i], &n[i]);
    };
    // Accepts present and absent as well as every form parseBool takes.
    auto flag = [&](size_t i, bool* out) {
        if (i >= words.size()) {
            return false;
        }
        if (words[i] == "present") {
            *out = true;
            return true;
        }
        if (words[i] == "absent") {
            *out = false;
            return true;
        }
        return parseBool(words[i], out);
    };
    SimModule& m = SimModule::instance();
    FaultControl& fc = FaultControl::instance();
    bool b1 = false;
    bool b2 = false;

    if (cmd == "insert" && number(1)) {
        // With no text after the slot number, nullptr goes to insertToken instead of an empty
        // string.
        return result(m.insertToken(n[1], words.size() > 2 ? tail(line, 2).c_str() : nullptr));
    }
    if (cmd == "remove" && number(1)) {
        return result(m.removeToken(n[1]));
    }
    if (cmd == "reader" && number(1) && flag(2, &b1)) {
        return result(m.setReaderPresent(n[1], b1));
    }
    if (cmd == "event" && number(1)) {
        return result(m.postEvent(n[1]));
    }
    if (cmd == "model" && number(1)) {
        return result(m.setModel(n[1], tail(line, 2).c_str()));
    }
    if (cmd == "manufacturer" && number(1)) {
        return result(m.setManufacturer(n[1], tail(line, 2).c_str()));
    }
    if (cmd == "unrecognised" && number(1) && flag(2, &b1)) {
        return result(m.setUnrecognised(n[1], b1));
    }
    if (cmd == "pin" && number(1) && number(2) && number(3) && number(4) && flag(5, &b1) && flag(6, &b2)) {
        return result(m.setPinState(n[1], n[2], n[3], n[4], b1, b2));
    }
    // Needs exactly five words, so the value must be a single hex word.
    if (cmd == "credattr" && number(1) && number(2) && number(3) && words.size() == 5) {
        std::vector<unsigned char> value;
        if (!StateFile::fromHex(words[4], &value)) {
            return "error: value must be hexadecimal";
        }
        return result(m.setCredentialAttr(n[1], n[2], n[3], value.data(), value.size()));
    }
    if (cmd == "objattr" && number(1) && number(2) && words.size() == 4) {
        std::vector<unsigned char> value;
        if (!StateFile::fromHex(words[3], &value)) {
            return "error: value must be hexadecimal";
        }
        return result(m.setObjectAttr(n[1], n[2], value.data(), value.size()));
    }
    if (cmd == "hide" && number(1)) {
        fc.hideMechanism(n[1]);
        return "ok";
    }
    if (cmd == "fixattr" && words.size() == 3 && number(1) && number(2)) {
        fc.fixAttribute(n[1], n[2]);
        return "ok";
    }
    // Example: "inject C_Login 5 2 1" lets the next call through, then makes the two after it
    // return 5. The count defaults to 1 and after to 0; a count of 0 clears every injection of the
    // function.
    if ((cmd == "inject" || cmd == "made") && words.size() >= 3 && number(2)) {
        int count = 1;
        if (words.size() > 3) {
            if (!number(3)) {
                return "error: bad count";
            }
            count = static_cast<int>(n[3]);
        }
        int after = 0;
        if (words.size() > 4) {
            if (!number(4)) {
                return "error: bad count";
            }
            after = static_cast<int>(n[4]);
        }
        if (cmd == "made") {
            fc.injectMade(words[1], n[2], count, after);
        } else {
            fc.inject(words[1], n[2], count, after);
        }
        return "ok";
    }
    if (cmd == "throw" && words.size() == 2) {
        fc.injectThrow(words[1]);
        return "ok";
    }
    if (cmd == "blank" && words.size() > 1) {
        return result(m.blankToken(tail(line, 1).c_str()));
    }
    if ((cmd == "hold" || cmd == "release" || cmd == "held") && words.size() == 2) {
        if (cmd == "hold") {
            fc.hold(words[1]);
        } else if (cmd == "release") {
            fc.release(words[1]);
        } else {
            // The number of calls waiting now comes on its own line before "ok".
            return std::to_string(fc.held(words[1])) + "\nok";
        }
        return "ok";
    }
    // Extra words after log, clearlog or reset are ignored.
    if (cmd == "log") {
        // Each log line already ends in a newline, so "ok" lands on a line of its own.
        return fc.callLog() + "ok";
    }
    if (cmd == "clearlog") {
        fc.clearLog();
        return "ok";
    }
    if (cmd == "reset") {
        fc.reset();
        return "ok";
    }
    return "error: unknown command or bad arguments: " + cmd;
}
