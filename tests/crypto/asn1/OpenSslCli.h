#pragma once

#include <string>
#include <vector>

// The openssl command line as an independent oracle for what the library encodes and decodes.
class OpenSslCli
{
public:
    struct Result
    {
        int status;
        std::string output; // standard output
    };

    // Runs openssl with the arguments (no shell involved); standard error is discarded.
    static Result Run(const std::vector<std::string>& args, const std::string& input = std::string());
    // Runs openssl and fails the calling test when it does not exit with 0.
    static std::string Check(const std::vector<std::string>& args, const std::string& input = std::string());

    // The DER that `openssl asn1parse -genstr` makes of a one-line generator string.
    static std::string GenStr(const std::string& generator);
    // The DER that `openssl asn1parse -genconf` makes of a configuration text (section "asn1").
    static std::string GenConf(const std::string& config);
    // The DER bytes of each certificate in a PEM bundle.
    static std::vector<std::string> ReadPemCertificates(const std::string& path);

    static std::string ReadFile(const std::string& path);
    static void WriteFile(const std::string& path, const std::string& bytes);
};
