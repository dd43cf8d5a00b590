#pragma once

#include "middleware/jc/JcCard.h"
#include "middleware/jc/JcIniFile.h"
#include "vendorabi/JavaCardApi.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// The state behind libbrondeljc1.so: one card per reader, the library version in the function table,
// result overrides and a call log. The program calls it from the GUI thread and from workers, and
// tests change it while those calls run, so every access goes through one mutex.
class JcLibrary
{
public:
    static JcLibrary& instance();

    JavaCardFunctionTable* table() { return &table_; }

    JC_RV isAJavaCard(const char* reader, int* isJavaCard, int* cardInitialised);
    JC_RV getCardInfo(const char* reader, unsigned char* buf, JC_ULONG* len);
    JC_RV getCardKey(const char* reader, unsigned char* buf, JC_ULONG* len);
    JC_RV terminateCurrentApp(const char* reader);
    JC_RV getAppletInfo(const char* reader, unsigned kind, unsigned char* buf, JC_ULONG* len);

    void reset();
    int loadConfig(const std::string& path);
    void setVersion(std::uint32_t version);
    bool setCard(const char* reader, bool javaCard, bool initialised);
    bool setCardInfo(const char* reader, const unsigned char* bytes, std::size_t len);
    bool setCardKey(const char* reader, const unsigned char* bytes, std::size_t len);
    bool setAppletVersion(const char* reader, const unsigned char* version);
    bool setRecycle(const char* reader, unsigned used, unsigned max);
    bool setSecureMessaging(const char* reader, const unsigned char* der, std::size_t len);
    bool setResult(const char* function, JC_RV rv);
    void setP11Module(const char* path);
    std::size_t callLog(char* buf, std::size_t n);
    void clearLog();

    // Longest card information the program reads (it uses a 256-byte buffer).
    static constexpr std::size_t maxCardInfo = 256;
    static constexpr std::uint32_t defaultVersion = 8;
    // The log is for tests; a long interactive run must not grow it without bound.
    static constexpr std::size_t maxLogLines = 4096;

    static bool isBitString(const unsigned char* der, std::size_t len);

private:
    JcLibrary();
    JcLibrary(const JcLibrary&) = delete;
    JcLibrary& operator=(const JcLibrary&) = delete;

    // The caller holds mutex_ for everything below.
    JcCard& cardLocked(const std::string& reader);
    const std::vector<unsigned char>* retainLocked(const std::vector<unsigned char>& bytes);
    bool overriddenLocked(const char* function, JC_RV* rv) const;
    void logLocked(std::string line);
    void resetLocked();
    int applyConfigLocked(const JcIniFile& ini);
    int applyReaderLocked(const JcIniFile::Section& section);
    void log(const std::string& line);
    JC_RV readBytes(const char* function, const char* reader, std::vector<unsigned char> JcCard::*field,
                    unsigned char* buf, JC_ULONG* len);

    mutable std::mutex mutex_;
    JavaCardFunctionTable table_{};
    std::map<std::string, JcCard> cards_;
    std::map<std::string, JC_RV> results_;
    std::deque<std::string> log_;
    // Secure-messaging buffers are handed out by address and never freed before unload.
    std::list<std::vector<unsigned char>> retained_;
    std::string p11Module_;
};
