#pragma once

#include <istream>
#include <string>
#include <vector>

// One module record of an NSS "pkcs11.txt" file and the text form of a list of them. Kept free of
// Qt and wxWidgets: both qelvfirefox and keystead read these files.

namespace ffhelper {

// NSS matches keys without regard to ASCII case; only A-Z fold so that bytes of other encodings
// keep their order, compared as unsigned values.
struct CaseInsensitiveLess
{
    bool operator()(const std::string& left, const std::string& right) const;
};

// A record's lines in file order, each as the file spells it (without its line end): a key, "=" and
// a value, read without the blanks around them. A record that is not changed is written back as it
// was read, with every key in its place and spelling, also keys that differ only in case.
struct Pkcs11Record
{
    std::vector<std::string> lines;
};
using Pkcs11RecordList = std::vector<Pkcs11Record>;

// The value of the key's last line (keys compared by CaseInsensitiveLess).
bool GetRecordValue(const Pkcs11Record& record, const std::string& key, std::string& value);
// Gives the key's last line the value, keeping the key's spelling, or adds a line "key=value".
void SetRecordValue(Pkcs11Record& record, const std::string& key, const std::string& value);

std::string Trim(const std::string& text, const char* characters);
std::string TrimRight(const std::string& text, const char* characters);

// Reads records until the end of the stream; false when a non-empty line has no "=" or the stream
// fails. An empty line ends a record (so blank lines in a row give empty records), and the end of
// the text completes a last record that has no empty line after it.
bool ParsePkcs11Records(std::istream& in, Pkcs11RecordList& records);

// Each record's lines, then an empty line. LF line ends: NSS's own removal on Linux recognises
// only "\n" as the empty line between records, and with CR LF it drops every record.
std::string FormatPkcs11Records(const Pkcs11RecordList& records);

} // namespace ffhelper
