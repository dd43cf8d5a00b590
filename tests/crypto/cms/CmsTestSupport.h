#pragma once

#include <openssl/evp.h>

#include <string>
#include <vector>

// Keys, certificates and the openssl command line for the request, CMS and CAdES tests.
namespace cmstest {

// The fixtures of make-fixtures.sh (a CA and a signer certificate it issued; the signer's serial
// number begins with an octet of 0x80 or more, and it may sign S/MIME), and a private temporary
// folder of this test program for the files the tests write.
struct TestPki
{
    std::string folder; // the temporary folder
    std::string caKey, caPem;
    std::string signerKey, signerPem;
    std::string signerDer; // the signer certificate's DER octets
    std::string otherDer;  // a second certificate (the CA's), DER
};
const TestPki& Pki();

// Runs openssl (no shell) and gives its exit status and standard output followed by its standard
// error, so that failures can be matched by their reason.
struct CliResult
{
    int status;
    std::string output;
};
CliResult RunOpenssl(const std::vector<std::string>& args);

// RSA PKCS#1 v1.5 signature of data with the PEM private key in keyPath.
std::string SignWithKey(const std::string& keyPath, const EVP_MD* digest, const std::string& data);
// The key's modulus and public exponent as big-endian magnitudes.
void RsaComponents(const std::string& keyPath, std::string& modulus, std::string& exponent);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
std::string Hex(const std::string& bytes); // "30 0C 31 ..."
std::string Bytes(const std::string& hex); // hex digits, blanks ignored
std::string FirstDifference(const std::string& expected, const std::string& actual);

} // namespace cmstest
