#pragma once

#include <string>

// A private copy of the demo token set (scripts/make-demo-tokens.sh, made once at build time) in
// a fresh temporary folder. While the fixture lives, SOFTHSM2_CONF and SIMP11_CONFIG point at
// the copy, so the token module stand-in and SoftHSM2 itself see these tokens only.
//
// The demo set: reader 0 "Virtual Reader 0" holds "Demo Token" (RSA key pair with id 01, its
// certificate "Demo User" and the CA certificate "keystead Demo CA" with id 02); reader 1
// "Virtual Reader 1" holds a blank token; reader 2 "Virtual Reader 2" has "Spare Token" out of
// the reader. Both tokens use userPin() and soPin().
class SoftHsmFixture
{
public:
    SoftHsmFixture();
    ~SoftHsmFixture();
    SoftHsmFixture(const SoftHsmFixture&) = delete;
    SoftHsmFixture& operator=(const SoftHsmFixture&) = delete;

    // False when the copy could not be made (the reason is in error()).
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    const std::string& folder() const { return folder_; }
    std::string configPath() const { return folder_ + "/brondelp11.ini"; }
    std::string softhsmConf() const { return folder_ + "/softhsm2.conf"; }
    std::string stateFolder() const { return folder_ + "/state"; }
    std::string demoCaPem() const { return folder_ + "/demo-ca.pem"; }
    std::string demoUserPem() const { return folder_ + "/demo-user.pem"; }

    // The configuration's text, and a replacement for it (to describe other readers).
    std::string config() const;
    bool writeConfig(const std::string& text) const;

    static std::string modulePath();
    static std::string softhsmModule();
    static const char* userPin() { return "123456"; }
    static const char* soPin() { return "12345678"; }

private:
    std::string folder_;
    std::string error_;
    std::string savedSofthsmConf_;
    std::string savedConfig_;
    bool hadSofthsmConf_ = false;
    bool hadConfig_ = false;
};
