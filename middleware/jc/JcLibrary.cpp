/*
 * Simulates a Java Card vendor library. One `JcLibrary` instance holds per-reader cards,
 * per-function result overrides, a bounded call log and the function table handed to the program.
 * Each table entry locks the mutex, returns any override, checks its arguments, finds or creates
 * the card under the trimmed reader name, answers under the shared buffer convention and logs one
 * line. State comes from `SIMJC_CONFIG` on construction and reset, from `loadConfig` on top of
 * that, and from the control setters. Recycling updates the card under the lock and then calls the
 * token blanker without it.
 */
#include "middleware/jc/JcLibrary.h"

#include "middleware/jc/TokenBlanker.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// These are the only names accepted as override keys, both in `setResult` and in the "[results]"
// section; the table's other slots cannot be overridden.
const char* const functionNames[] = {"JC_IsAJavaCard", "JC_GetCardInfo", "JC_GetCardKey",
                                     "JC_TerminateCurrentApp", "JC_GetAppletInfo"};

bool knownFunction(const std::string& name)
{
    // The match is exact and case-sensitive.
    for (const char* known : functionNames) {
        if (name == known) {
            return true;
        }
    }
    return false;
}

// The program trims the slot description before it passes it; trimming here as well keeps a name
// with stray blanks from silently becoming a second reader.
std::string readerKey(const char* reader)
{
    std::string name(reader);
    // Only spaces are trimmed, not tabs. A name that is empty or all spaces gives an empty key.
    const std::size_t last = name.find_last_not_of(' ');
    if (last == std::string::npos) {
        return {};
    }
    // For example, "  Reader 1 " has first = 2 and last = 9, giving substr(2, 8) = "Reader 1".
    return name.substr(name.find_first_not_of(' '), last - name.find_first_not_of(' ') + 1);
}

bool validReader(const char* reader)
{
    // Both null names and names that are blank after trimming are refused.
    return reader && !readerKey(reader).empty();
}

// Configuration files are UTF-8 while the program passes Latin-1: convert where the name fits,
// keep the bytes as they are otherwise.
std::string latin1FromUtf8(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        // Only two-byte sequences led by C2 or C3 are decoded, which covers U+0080 to U+00FF. For
        // example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size() &&
            (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            out += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F));
            ++i;
            continue;
        }
        // Any other non-ASCII byte returns the whole original text, not the part converted so far.
        return text;
    }
    return out;
}

// Slot descriptions are UTF-8 in PKCS#11; the program hands us their Latin-1 form.
std::string utf8FromLatin1(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // This is the inverse of `latin1FromUtf8`: 0xE9 becomes 0xC3 followed by 0xA9.
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool parseHex(const std::string& text, std::vector<unsigned char>* out)
{
    out->clear();
    int high = -1;
    for (char c : text) {
        // Separators may appear anywhere, even between the two digits of one byte, so "0 3:04"
        // gives the bytes 03 04.
        if (c == ' ' || c == ':' || c == '\t') {
            continue;
        }
        int nibble;
        if (c >= '0' && c <= '9') {
            nibble = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            nibble = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            nibble = c - 'A' + 10;
        } else {
            // On failure, `out` may still hold the bytes decoded before the bad character; callers
            // use it only when the result is true.
            return false;
        }
        if (high < 0) {
            high = nibble;
        } else {
            out->push_back(static_cast<unsigned char>(high << 4 | nibble));
            high = -1;
        }
    }
    // An odd number of digits fails. Empty text succeeds with no bytes.
    return high < 0;
}

bool parseNumber(const std::string& text, unsigned long max, unsigned long* out)
{
    // A leading '-' is refused because `strtoul` would accept it and negate the value.
    if (text.empty() || text[0] == '-') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    // Base 0 accepts "0x1F" as hex, "017" as octal and anything else as decimal. Trailing
    // characters or an out-of-range value fail through the `end` and `errno` checks.
    const unsigned long value = std::strtoul(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || value > max) {
        return false;
    }
    *out = value;
    return true;
}

bool parseBool(const std::string& text, bool* out)
{
    // Each word matches without regard to case, so "YES" and "Off" are accepted.
    for (const char* yes : {"1", "yes", "true", "on"}) {
        if (JcIniFile::equalsIgnoreCase(text, yes)) {
            *out = true;
            return true;
        }
    }
    for (const char* no : {"0", "no", "false", "off"}) {
        if (JcIniFile::equalsIgnoreCase(text, no)) {
            *out = false;
            return true;
        }
    }
    return false;
}

bool parseAppletVersion(const std::string& text, std::array<unsigned char, 4>* out)
{
    std::array<unsigned char, 4> version{};
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t dot = text.find('.', start);
        // Each of the first three parts must end at a dot and the fourth must not. "1.2.3" fails
        // at the fourth part, and "1.2.3.4.5" fails because a dot follows the fourth part.
        if ((i < 3) != (dot != std::string::npos)) {
            return false;
        }
        unsigned long part;
        // Each part must be a number from 0 to 255, so an empty part, as in "1..2.3", fails.
        if (!parseNumber(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start), 255,
                         &part)) {
            return false;
        }
        version[i] = static_cast<unsigned char>(part);
        // After the last part `dot` is `npos` and `start` wraps around, but the loop ends before
        // `start` is used again.
        start = dot + 1;
    }
    *out = version;
    return true;
}

std::string hexCode(JC_RV rv)
{
    char text[16];
    // Codes are logged as eight hex digits, for example "0x00000000".
    std::snprintf(text, sizeof text, "0x%08X", rv);
    return text;
}

std::string describeBuffer(const void* buf, const JC_ULONG* len)
{
    // The log records only whether a buffer was passed and the length on entry, not any bytes.
    std::string text = buf ? " buf=set" : " buf=null";
    text += len ? " len=" + std::to_string(*len) : " len=null";
    return text;
}

// Copies data under the buffer convention shared by every buffer entry.
JC_RV deliver(const unsigned char* data, std::size_t size, unsigned char* buf, JC_ULONG* len)
{
    // A null buffer is a size query: `len` gets the size and the call succeeds. Callers must pass
    // a non-null `len`.
    if (!buf) {
        *len = static_cast<JC_ULONG>(size);
        return JC_OK;
    }
    // When the buffer is too small, `len` is set to the size needed so the caller can retry.
    if (*len < size) {
        *len = static_cast<JC_ULONG>(size);
        return JC_E_BUFFER_TOO_SMALL;
    }
    if (size > 0) {
        std::memcpy(buf, data, size);
    }
    *len = static_cast<JC_ULONG>(size);
    return JC_OK;
}

// This is the value every newly created card starts with. It is stored through `retainLocked` like
// configured values.
const std::vector<unsigned char> disabledSecureMessaging = {0x03, 0x04, 0x00, 0x00, 0x00, 0x00};

// The table entries: the library's only code reachable from the program.
JC_RV entryIsAJavaCard(char* reader, int* isJavaCard, int* cardInitialised)
{
    // The entries take non-const reader pointers to fit the table's function types, and forward to
    // the singleton.
    return JcLibrary::instance().isAJavaCard(reader, isJavaCard, cardInitialised);
}

JC_RV entryGetCardInfo(char* reader, unsigned char* buf, JC_ULONG* len)
{
    return JcLibrary::instance().getCardInfo(reader, buf, len);
}

JC_RV entryGetCardKey(char* reader, unsigned char* buf, JC_ULONG* len)
{
    return JcLibrary::instance().getCardKey(reader, buf, len);
}

JC_RV entryTerminateCurrentApp(char* reader)
{
    return JcLibrary::instance().terminateCurrentApp(reader);
}

JC_RV entryGetAppletInfo(char* reader, unsigned int kind, unsigned char* buf, JC_ULONG* len)
{
    return JcLibrary::instance().getAppletInfo(reader, kind, buf, len);
}

// Entries the program does not use still get a function, so a stray call fails instead of crashing.
JC_RV entryUnsupported(void)
{
    return JC_E_NOT_SUPPORTED;
}

} // namespace

JcLibrary& JcLibrary::instance()
{
    // The instance is built once, on first use.
    static JcLibrary library;
    return library;
}

JcLibrary::JcLibrary()
{
    // Every slot gets the unsupported entry first, so only the five slots set below do anything.
    for (JC_FunctionPtr& fn : table_.fn) {
        fn = reinterpret_cast<JC_FunctionPtr>(entryUnsupported);
    }
    table_.fn[JC_INDEX_IS_A_JAVA_CARD] = reinterpret_cast<JC_FunctionPtr>(entryIsAJavaCard);
    table_.fn[JC_INDEX_GET_CARD_INFO] = reinterpret_cast<JC_FunctionPtr>(entryGetCardInfo);
    table_.fn[JC_INDEX_GET_CARD_KEY] = reinterpret_cast<JC_FunctionPtr>(entryGetCardKey);
    table_.fn[JC_INDEX_TERMINATE_CURRENT_APP] = reinterpret_cast<JC_FunctionPtr>(entryTerminateCurrentApp);
    table_.fn[JC_INDEX_GET_APPLET_INFO] = reinterpret_cast<JC_FunctionPtr>(entryGetAppletInfo);

    // `resetLocked` expects the mutex to be held, so it is taken here even during construction.
    std::lock_guard<std::mutex> lock(mutex_);
    resetLocked();
}

JC_RV JcLibrary::isAJavaCard(const char* reader, int* isJavaCard, int* cardInitialised)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The call text is built before the override check so that overridden calls are logged too.
    const std::string call = std::string("JC_IsAJavaCard reader=\"") + (reader ? reader : "(null)") + "\"";
    JC_RV rv;
    if (overriddenLocked("JC_IsAJavaCard", &rv)) {
        logLocked(call + " -> " + hexCode(rv) + " (override)");
        return rv;
    }
    // Both output pointers are required; neither is written when the call fails.
    if (!validReader(reader) || !isJavaCard || !cardInitialised) {
        logLocked(call + " -> " + hexCode(JC_E_INVALID_ARGUMENT));
        return JC_E_INVALID_ARGUMENT;
    }
    const JcCard& card = cardLocked(readerKey(reader));
    *isJavaCard = card.javaCard ? 1 : 0;
    *cardInitialised = card.javaCard && card.initialised ? 1 : 0;
    rv = card.javaCard ? JC_OK : JC_E_NOT_A_JAVA_CARD;
    logLocked(call + " -> " + hexCode(rv));
    return rv;
}

// Shared by `GetCardInfo` and `GetCardKey`; the member pointer `field` chooses which byte vector
// of the card is delivered.
JC_RV JcLibrary::readBytes(const char* function, const char* reader,
                           std::vector<unsigned char> JcCard::*field, unsigned char* buf, JC_ULONG* len)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string call =
        std::string(function) + " reader=\"" + (reader ? reader : "(null)") + "\"" + describeBuffer(buf, len);
    JC_RV rv;
    if (overriddenLocked(function, &rv)) {
        logLocked(call + " -> " + hexCode(rv) + " (override)");
        return rv;
    }
    // `len` is required even for a size query.
    if (!validReader(reader) || !len) {
        rv = JC_E_INVALID_ARGUMENT;
    } else {
        const JcCard& card = cardLocked(readerKey(reader));
        const std::vector<unsigned char>& bytes = card.*field;
        rv = card.javaCard ? deliver(bytes.data(), bytes.size(), buf, len) : JC_E_NOT_A_JAVA_CARD;
    }
    logLocked(call + " -> " + hexCode(rv));
    return rv;
}

JC_RV JcLibrary::getCardInfo(const char* reader, unsigned char* buf, JC_ULONG* len)
{
    return readBytes("JC_GetCardInfo", reader, &JcCard::cardInfo, buf, len);
}

JC_RV JcLibrary::getCardKey(const char* reader, unsigned char* buf, JC_ULONG* len)
{
    return readBytes("JC_GetCardKey", reader, &JcCard::cardKey, buf, len);
}

JC_RV JcLibrary::getAppletInfo(const char* reader, unsigned kind, unsigned char* buf, JC_ULONG* len)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string call = std::string("JC_GetAppletInfo reader=\"") + (reader ? reader : "(null)") +
                             "\" kind=" + std::to_string(kind) + describeBuffer(buf, len);
    JC_RV rv;
    if (overriddenLocked("JC_GetAppletInfo", &rv)) {
        logLocked(call + " -> " + hexCode(rv) + " (override)");
        return rv;
    }
    // Invalid argument is the answer unless the reader is valid and `len` is given.
    rv = JC_E_INVALID_ARGUMENT;
    if (validReader(reader) && len) {
        JcCard& card = cardLocked(readerKey(reader));
        if (!card.javaCard) {
            rv = JC_E_NOT_A_JAVA_CARD;
        } else if (kind == JC_APPLET_VERSION) {
            rv = deliver(card.appletVersion.data(), card.appletVersion.size(), buf, len);
        } else if (kind == JC_APPLET_RECYCLE_COUNTER) {
            // Two bytes are delivered, used then max. Both stay within a byte because the setters
            // and the configuration cap them at 255, and recycling only counts up while used is
            // below max.
            const unsigned char counter[2] = {static_cast<unsigned char>(card.recycleUsed),
                                              static_cast<unsigned char>(card.recycleMax)};
            rv = deliver(counter, sizeof counter, buf, len);
        } else if (kind == JC_APPLET_SECURE_MESSAGING) {
            // The card's DER bytes are not copied. The address of the retained bytes is written
            // into `buf`, and `len` is set to the DER length.
            const std::vector<unsigned char>& der = *card.secureMessaging;
            // A null buffer returns the DER length, not the size of a pointer.
            if (!buf) {
                *len = static_cast<JC_ULONG>(der.size());
                rv = JC_OK;
            } else if (*len < sizeof(unsigned char*)) {
                *len = static_cast<JC_ULONG>(sizeof(unsigned char*));
                rv = JC_E_BUFFER_TOO_SMALL;
            } else {
                // The buffer holds the caller's pointer variable, which may not be aligned.
                const unsigned char* address = der.data();
                std::memcpy(buf, &address, sizeof address);
                *len = static_cast<JC_ULONG>(der.size());
                rv = JC_OK;
            }
        } else {
            rv = JC_E_NOT_SUPPORTED;
        }
    }
    logLocked(call + " -> " + hexCode(rv));
    return rv;
}

JC_RV JcLibrary::terminateCurrentApp(const char* reader)
{
    // The call text is built outside the lock because it is completed after the blanker returns.
    std::string call = std::string("JC_TerminateCurrentApp reader=\"") + (reader ? reader : "(null)") + "\"";
    std::string module;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        JC_RV rv;
        if (overriddenLocked("JC_TerminateCurrentApp", &rv)) {
            logLocked(call + " -> " + hexCode(rv) + " (override)");
            return rv;
        }
        rv = JC_OK;
        if (!validReader(reader)) {
            rv = JC_E_INVALID_ARGUMENT;
        } else {
            JcCard& card = cardLocked(readerKey(reader));
            if (!card.javaCard) {
                rv = JC_E_NOT_A_JAVA_CARD;
            } else if (card.recycleUsed >= card.recycleMax) {
                rv = JC_E_RECYCLE_LIMIT;
            } else {
                // The counter and the initialised flag change before blanking, and they stay
                // changed whatever the blanker reports.
                ++card.recycleUsed;
                card.initialised = false;
            }
        }
        if (rv != JC_OK) {
            logLocked(call + " -> " + hexCode(rv));
            return rv;
        }
        // The module path is copied so it can be used after the lock is released.
        module = p11Module_;
    }

    // The hook takes the PKCS#11 stand-in's own locks and may call back into this library's
    // callers' module: never hold our mutex across it.
    const TokenBlanker::Result blanked = TokenBlanker::blank(module, utf8FromLatin1(reader));
    JC_RV rv = JC_OK;
    switch (blanked.outcome) {
    case TokenBlanker::Outcome::Blanked:
        call += " blank=done via " + blanked.where;
        break;
    case TokenBlanker::Outcome::HookMissing:
        call += " blank=no-hook";
        break;
    case TokenBlanker::Outcome::Failed:
        call += " blank=failed(" + hexCode(blanked.code) + ") via " + blanked.where;
        // Only a failed blank changes the result; a missing hook still returns `JC_OK`.
        rv = JC_E_RECYCLE_FAILED;
        break;
    }
    // `log` takes the mutex again, since it was released before blanking.
    log(call + " -> " + hexCode(rv));
    return rv;
}

void JcLibrary::reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    resetLocked();
}

void JcLibrary::resetLocked()
{
    // Cards, overrides, the log, the module path and the version go back to their defaults.
    // `retained_` is not cleared.
    cards_.clear();
    results_.clear();
    log_.clear();
    p11Module_.clear();
    // `table_` is handed to callers by pointer and they cannot take `mutex_`, so the version is
    // written with an atomic store.
    __atomic_store_n(&table_.version, defaultVersion, __ATOMIC_RELAXED);

    const char* path = std::getenv("SIMJC_CONFIG");
    // When the variable is unset or empty, only the defaults apply.
    if (!path || !*path) {
        return;
    }
    JcIniFile ini;
    if (!ini.load(path)) {
        logLocked(std::string("config \"") + path + "\" cannot be read");
        std::fprintf(stderr, "libbrondeljc1: cannot read SIMJC_CONFIG file %s\n", path);
        return;
    }
    // Configuration lines that are not understood are reported on stderr, but the lines around
    // them still apply.
    const int bad = applyConfigLocked(ini);
    if (bad > 0) {
        std::fprintf(stderr, "libbrondeljc1: %s: line %d not understood\n", path, bad);
    }
}

int JcLibrary::loadConfig(const std::string& path)
{
    JcIniFile ini;
    // The file is read before the lock is taken. An unreadable file returns -1 and changes
    // nothing, while a readable one applies on top of the current state without a reset.
    if (!ini.load(path)) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return applyConfigLocked(ini);
}

int JcLibrary::applyConfigLocked(const JcIniFile& ini)
{
    // Returns the smallest line number of any problem, whether found by the parser or here, or 0
    // when every line was understood. Parser bad lines are recorded in file order, so the first
    // one is the smallest.
    int firstBad = ini.badLines().empty() ? 0 : ini.badLines().front();
    // Keeps the minimum, since problems found here can come earlier in the file than the parser's
    // first bad line.
    auto noteBad = [&firstBad](int line) {
        if (firstBad == 0 || line < firstBad) {
            firstBad = line;
        }
    };

    for (const JcIniFile::Section& section : ini.sections()) {
        // This also covers a "[ ]" header, whose trimmed name is empty.
        if (section.name.empty()) {
            // Lines before the first section header belong to nothing.
            if (!section.entries.empty()) {
                noteBad(section.entries.front().line);
            }
            continue;
        }
        // Section names match without regard to case, except that the "reader." prefix is compared
        // case-sensitively. So "Reader" matches but "Reader.x" does not.
        if (JcIniFile::equalsIgnoreCase(section.name, "library")) {
            for (const JcIniFile::Entry& entry : section.entries) {
                unsigned long version;
                if (JcIniFile::equalsIgnoreCase(entry.key, "version") &&
                    parseNumber(entry.value, 0xFFFFFFFFUL, &version)) {
                    __atomic_store_n(&table_.version, static_cast<std::uint32_t>(version), __ATOMIC_RELAXED);
                } else if (JcIniFile::equalsIgnoreCase(entry.key, "p11Module")) {
                    p11Module_ = entry.value;
                } else {
                    // An unknown key or a version that does not parse is reported, but earlier
                    // valid entries in the section have already been applied.
                    noteBad(entry.line);
                }
            }
        } else if (JcIniFile::equalsIgnoreCase(section.name, "results")) {
            for (const JcIniFile::Entry& entry : section.entries) {
                unsigned long rv;
                if (!knownFunction(entry.key) || !parseNumber(entry.value, 0xFFFFFFFFUL, &rv)) {
                    noteBad(entry.line);
                } else if (rv == 0) {
                    results_.erase(entry.key);
                } else {
                    results_[entry.key] = static_cast<JC_RV>(rv);
                }
            }
        } else if (section.name.compare(0, 7, "reader.") == 0 ||
                   JcIniFile::equalsIgnoreCase(section.name, "reader")) {
            const int bad = applyReaderLocked(section);
            if (bad > 0) {
                noteBad(bad);
            }
        } else {
            // The header line of an unknown section is reported, and its entries are ignored.
            noteBad(section.line);
        }
    }
    return firstBad;
}

int JcLibrary::applyReaderLocked(const JcIniFile::Section& section)
{
    std::string name;
    // The name is collected first, from anywhere in the section, and the last "name" entry wins.
    // It is converted to Latin-1 and trimmed so that it matches the names the program passes.
    for (const JcIniFile::Entry& entry : section.entries) {
        if (JcIniFile::equalsIgnoreCase(entry.key, "name")) {
            name = readerKey(latin1FromUtf8(entry.value).c_str());
        }
    }
    // A section with no usable name reports its header line and applies nothing.
    if (name.empty()) {
        return section.line;
    }

    // A bad line is reported and skipped; the section's other lines still apply.
    JcCard& card = cardLocked(name);
    int firstBad = 0;
    for (const JcIniFile::Entry& entry : section.entries) {
        const std::string& key = entry.key;
        bool ok = true;
        bool flag;
        unsigned long number;
        std::vector<unsigned char> bytes;
        // Name entries were handled in the first pass and are skipped here.
        if (JcIniFile::equalsIgnoreCase(key, "name")) {
        } else if (JcIniFile::equalsIgnoreCase(key, "javaCard")) {
            ok = parseBool(entry.value, &flag);
            // A value that does not parse leaves the field as it was.
            card.javaCard = ok ? flag : card.javaCard;
        } else if (JcIniFile::equalsIgnoreCase(key, "initialised") ||
                   JcIniFile::equalsIgnoreCase(key, "initialized")) {
            ok = parseBool(entry.value, &flag);
            card.initialised = ok ? flag : card.initialised;
        } else if (JcIniFile::equalsIgnoreCase(key, "cardInfo")) {
            ok = parseHex(entry.value, &bytes) && bytes.size() <= maxCardInfo;
            if (ok) {
                card.cardInfo = bytes;
            }
        } else if (JcIniFile::equalsIgnoreCase(key, "cardKey")) {
            // Card keys use the same size limit as card info.
            ok = parseHex(entry.value, &bytes) && bytes.size() <= maxCardInfo;
            if (ok) {
                card.cardKey = bytes;
            }
        } else if (JcIniFile::equalsIgnoreCase(key, "appletVersion")) {
            // `parseAppletVersion` writes the version only when the whole value parses.
            ok = parseAppletVersion(entry.value, &card.appletVersion);
        } else if (JcIniFile::equalsIgnoreCase(key, "recycleUsed")) {
            ok = parseNumber(entry.value, 255, &number);
            card.recycleUsed = ok ? static_cast<unsigned>(number) : card.recycleUsed;
        } else if (JcIniFile::equalsIgnoreCase(key, "recycleMax")) {
            ok = parseNumber(entry.value, 255, &number);
            card.recycleMax = ok ? static_cast<unsigned>(number) : card.recycleMax;
        } else if (JcIniFile::equalsIgnoreCase(key, "secureMessaging")) {
            // The value must be valid hex and a BIT STRING as `isBitString` checks it. It is then
            // stored through `retainLocked`, and the card keeps only its address.
            ok = parseHex(entry.value, &bytes) && isBitString(bytes.data(), bytes.size());
            if (ok) {
                card.secureMessaging = retainLocked(bytes);
            }
        } else {
            ok = false;
        }
        // Only the section's first bad line is returned; `applyConfigLocked` then keeps the
        // smallest line across all sections.
        if (!ok && firstBad == 0) {
            firstBad = entry.line;
        }
    }
    return firstBad;
}

void JcLibrary::setVersion(std::uint32_t version)
{
    std::lock_guard<std::mutex> lock(mutex_);
    __atomic_store_n(&table_.version, version, __ATOMIC_RELAXED);
}

bool JcLibrary::setCard(const char* reader, bool javaCard, bool initialised)
{
    // Arguments are checked before the lock is taken, so a refused call never creates a card.
    if (!validReader(reader)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    JcCard& card = cardLocked(readerKey(reader));
    card.javaCard = javaCard;
    card.initialised = initialised;
    return true;
}

bool JcLibrary::setCardInfo(const char* reader, const unsigned char* bytes, std::size_t len)
{
    // A null `bytes` with `len` 0 is accepted and empties the card info.
    if (!validReader(reader) || (!bytes && len > 0) || len > maxCardInfo) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    cardLocked(readerKey(reader)).cardInfo.assign(bytes, bytes + len);
    return true;
}

bool JcLibrary::setCardKey(const char* reader, const unsigned char* bytes, std::size_t len)
{
    if (!validReader(reader) || (!bytes && len > 0) || len > maxCardInfo) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    cardLocked(readerKey(reader)).cardKey.assign(bytes, bytes + len);
    return true;
}

bool JcLibrary::setAppletVersion(const char* reader, const unsigned char* version)
{
    if (!validReader(reader) || !version) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    std::memcpy(cardLocked(readerKey(reader)).appletVersion.data(), version, 4);
    return true;
}

bool JcLibrary::setRecycle(const char* reader, unsigned used, unsigned max)
{
    // Both travel as single bytes.
    if (!validReader(reader) || used > 255 || max > 255) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    JcCard& card = cardLocked(readerKey(reader));
    card.recycleUsed = used;
    card.recycleMax = max;
    return true;
}

bool JcLibrary::setSecureMessaging(const char* reader, const unsigned char* der, std::size_t len)
{
    // The DER is checked before the lock is taken, so a refused value leaves the card untouched.
    if (!validReader(reader) || !der || !isBitString(der, len)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    cardLocked(readerKey(reader)).secureMessaging = retainLocked(std::vector<unsigned char>(der, der + len));
    return true;
}

bool JcLibrary::setResult(const char* function, JC_RV rv)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A null name clears every override.
    if (!function) {
        results_.clear();
        return true;
    }
    if (!knownFunction(function)) {
        return false;
    }
    // `JC_OK` removes the override instead of storing it, so the entry goes back to its normal
    // behaviour.
    if (rv == JC_OK) {
        results_.erase(function);
    } else {
        results_[function] = rv;
    }
    return true;
}

void JcLibrary::setP11Module(const char* path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    p11Module_ = path ? path : "";
}

std::size_t JcLibrary::callLog(char* buf, std::size_t n)
{
    // The log is copied under the lock and written into `buf` outside it.
    std::string text;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const std::string& line : log_) {
            text += line;
            text += '\n';
        }
    }
    // For example, a log with the one line "x" gives the text "x\n" and returns 3. `buf` is left
    // untouched when it is null or smaller than that.
    const std::size_t needed = text.size() + 1;
    if (buf && n >= needed) {
        std::memcpy(buf, text.c_str(), needed);
    }
    return needed;
}

void JcLibrary::clearLog()
{
    std::lock_guard<std::mutex> lock(mutex_);
    log_.clear();
}

bool JcLibrary::isBitString(const unsigned char* der, std::size_t len)
{
    // Only a BIT STRING tag with a short-form length, or a long form with one (0x81) or two (0x82)
    // length bytes, is accepted; other long forms are refused.
    if (len < 3 || der[0] != 0x03) {
        return false;
    }
    std::size_t header = 2;
    std::size_t contents = der[1];
    if (der[1] == 0x81) {
        header = 3;
        contents = der[2];
    } else if (der[1] == 0x82) {
        header = 4;
        // With only three bytes there is no second length byte, so `contents` becomes 0 and the
        // next check rejects the input.
        contents = len >= 4 ? (std::size_t(der[2]) << 8 | der[3]) : 0;
    } else if (der[1] & 0x80) {
        return false;
    }
    // The lengths must account for every byte exactly, and `len` must be at least `header` + 1 so
    // that `der[header]` is in range. For example, 03 02 00 FF passes: header 2, contents 2,
    // padding 0.
    if (len < header + 1 || header + contents != len || contents < 1) {
        return false;
    }
    const unsigned padding = der[header];
    // The padding count is at most 7, and a bit string with no bits must have 0 padding. So 03 01
    // 05 fails, while 03 01 00 passes.
    return padding <= 7 && (contents > 1 || padding == 0);
}

JcCard& JcLibrary::cardLocked(const std::string& reader)
{
    // Any lookup of an unknown reader creates its default card, so queries add cards too.
    auto found = cards_.find(reader);
    if (found != cards_.end()) {
        return found->second;
    }
    JcCard card = JcCard::defaultFor(reader);
    card.secureMessaging = retainLocked(disabledSecureMessaging);
    return cards_.emplace(reader, std::move(card)).first->second;
}

const std::vector<unsigned char>* JcLibrary::retainLocked(const std::vector<unsigned char>& bytes)
{
    // Equal contents share one buffer, so repeated settings do not grow the list.
    for (const std::vector<unsigned char>& kept : retained_) {
        // The search is linear over every buffer kept so far.
        if (kept == bytes) {
            return &kept;
        }
    }
    retained_.push_back(bytes);
    return &retained_.back();
}

bool JcLibrary::overriddenLocked(const char* function, JC_RV* rv) const
{
    auto found = results_.find(function);
    if (found == results_.end()) {
        return false;
    }
    *rv = found->second;
    return true;
}

void JcLibrary::logLocked(std::string line)
{
    // The log keeps at most `maxLogLines` lines, and the oldest line is dropped first.
    if (log_.size() >= maxLogLines) {
        log_.pop_front();
    }
    log_.push_back(std::move(line));
}

void JcLibrary::log(const std::string& line)
{
    std::lock_guard<std::mutex> lock(mutex_);
    logLocked(line);
}
