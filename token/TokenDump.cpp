/*
 * Writes a text dump of the token's objects, grouped by class, to a file, and formats single
 * attribute values as text. write holds the session's lock, finds every token object in one search
 * and reads each object twice: readLengths asks only for the lengths of all template attributes
 * and for the class, then attributeLines reads the values that can be held and formats each one
 * through formatValue. formatValue picks a writer from the template entry's DumpFormat. The whole
 * dump is built in memory with CR LF line ends and then replaces the file in one step, readable
 * and writable only by its owner. objectText formats a single object with the same two reads.
 */
#include "token/TokenDump.h"

#include <QCoreApplication>
#include <QVector>
#include <algorithm>
#include <climits>
#include <sys/stat.h>
#include <vector>

#include "foundation/AppResult.h"
#include "foundation/FileWriter.h"
#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"
#include "token/AttributeNumber.h"
#include "token/QPKCSManager.h"

namespace {

// Passed to the dump's trace scope in write.
constexpr int Category = ModeExpert;

// How one attribute's value becomes text. formatValue chooses the writer by the template entry,
// and attributeLines also uses the format to decide whether the value is asked for at all.
enum class DumpFormat
{
    // Never asked for in the second read; the class is read into a variable of its own in the
    // first read.
    Skip,
    // Written TRUE or FALSE from the first byte.
    Flag,
    // Written in quotes on its own indented line, with trailing NULs dropped.
    Text,
    // Named when it is one of the two certificate types the code knows; otherwise written as its
    // number.
    CertificateType,
    // Named through keyTypeName.
    KeyType,
    // Written as three groups of four, two and two characters, joined by hyphens.
    Date,
    // Written in hexadecimal and in decimal.
    BitCount,
    // Written in hex and decimal, followed by the name from mechanismName, all in upper case.
    Mechanism,
    // Written as a hex dump with a column of printable characters.
    Bytes,
    // Written as bytes, except for private and secret keys, where it is left out.
    KeyMaterial,
};

// One line of the dump: the attribute that is asked for, the name written before its value, and
// how the value is written.
struct DumpAttribute
{
    // formatOf matches on this; the first entry with the type wins.
    CK_ATTRIBUTE_TYPE type;
    // Written as it stands, followed by ": ".
    const char* name;
    DumpFormat format;
};

// Every object is read with this template; its order is the order of the lines.
constexpr DumpAttribute DumpTemplate[] = {
    {0x0UL, "CKA_CLASS", DumpFormat::Skip},
    {0x2UL, "CKA_PRIVATE", DumpFormat::Flag},
    {0x3UL, "CKA_LABEL", DumpFormat::Text},
    {0x11UL, "CKA_VALUE", DumpFormat::KeyMaterial},
    {0x80UL, "CKA_CERTIFICATE_TYPE", DumpFormat::CertificateType},
    {0x81UL, "CKA_ISSUER", DumpFormat::Bytes},
    {0x82UL, "CKA_SERIAL_NUMBER", DumpFormat::Bytes},
    {0x86UL, "CKA_TRUSTED", DumpFormat::Flag},
    {0x100UL, "CKA_KEY_TYPE", DumpFormat::KeyType},
    {0x101UL, "CKA_SUBJECT", DumpFormat::Bytes},
    {0x102UL, "CKA_ID", DumpFormat::Bytes},
    {0x123UL, "CKA_PRIVATE_EXPONENT", DumpFormat::KeyMaterial},
    {0x103UL, "CKA_SENSITIVE", DumpFormat::Flag},
    {0x104UL, "CKA_ENCRYPT", DumpFormat::Flag},
    {0x105UL, "CKA_DECRYPT", DumpFormat::Flag},
    {0x107UL, "CKA_UNWRAP", DumpFormat::Flag},
    {0x108UL, "CKA_SIGN", DumpFormat::Flag},
    {0x109UL, "CKA_SIGN_RECOVER", DumpFormat::Flag},
    {0x10AUL, "CKA_VERIFY", DumpFormat::Flag},
    {0x10BUL, "CKA_VERIFY_RECOVER", DumpFormat::Flag},
    {0x10CUL, "CKA_DERIVE", DumpFormat::Flag},
    {0x106UL, "CKA_WRAP", DumpFormat::Flag},
    {0x110UL, "CKA_START_DATE", DumpFormat::Date},
    {0x111UL, "CKA_END_DATE", DumpFormat::Date},
    {0x120UL, "CKA_MODULUS", DumpFormat::Bytes},
    {0x122UL, "CKA_PUBLIC_EXPONENT", DumpFormat::Bytes},
    {0x121UL, "CKA_MODULUS_BITS", DumpFormat::BitCount},
    {0x124UL, "CKA_PRIME_1", DumpFormat::KeyMaterial},
    {0x125UL, "CKA_PRIME_2", DumpFormat::KeyMaterial},
    {0x126UL, "CKA_EXPONENT_1", DumpFormat::KeyMaterial},
    {0x127UL, "CKA_EXPONENT_2", DumpFormat::KeyMaterial},
    {0x162UL, "CKA_EXTRACTABLE", DumpFormat::Flag},
    {0x163UL, "CKA_LOCAL", DumpFormat::Flag},
    {0x164UL, "CKA_NEVER_EXTRACTABLE", DumpFormat::Flag},
    {0x165UL, "CKA_ALWAYS_SENSITIVE", DumpFormat::Flag},
    {0x166UL, "CKA_KEY_GEN_MECHANISM", DumpFormat::Mechanism},
    {0x170UL, "CKA_MODIFIABLE", DumpFormat::Flag},
    {0x202UL, "CKA_ALWAYS_AUTHENTICATE", DumpFormat::Flag},
    {0x210UL, "CKA_WRAP_WITH_TRUSTED", DumpFormat::Flag},
    {0x10UL, "CKA_APPLICATION", DumpFormat::Text},
    {0x89UL, "CKA_URL", DumpFormat::Text},
    {0x84UL, "CKA_OWNER", DumpFormat::Bytes},
    {0x12UL, "CKA_OBJECT_ID", DumpFormat::Bytes},
    {0x83UL, "CKA_AC_ISSUER", DumpFormat::Bytes},
    {0x85UL, "CKA_ATTR_TYPES", DumpFormat::Bytes},
    {0x87UL, "CKA_CERTIFICATE_CATEGORY", DumpFormat::Bytes},
    {0x88UL, "CKA_JAVA_MIDP_SECURITY_DOMAIN", DumpFormat::Bytes},
    {0x8AUL, "CKA_HASH_OF_SUBJECT_PUBLIC_KEY", DumpFormat::Bytes},
    {0x8BUL, "CKA_HASH_OF_ISSUER_PUBLIC_KEY", DumpFormat::Bytes},
    {0x90UL, "CKA_CHECK_VALUE", DumpFormat::Bytes},
    {0x128UL, "CKA_COEFFICIENT", DumpFormat::KeyMaterial},
    {0x130UL, "CKA_PRIME", DumpFormat::Bytes},
    {0x131UL, "CKA_SUBPRIME", DumpFormat::Bytes},
    {0x132UL, "CKA_BASE", DumpFormat::Bytes},
    {0x133UL, "CKA_PRIME_BITS", DumpFormat::Bytes},
    {0x134UL, "CKA_SUBPRIME_BITS", DumpFormat::Bytes},
    {0x160UL, "CKA_VALUE_BITS", DumpFormat::Bytes},
    {0x161UL, "CKA_VALUE_LEN", DumpFormat::Bytes},
    {0x180UL, "CKA_EC_PARAMS", DumpFormat::Bytes},
    {0x181UL, "CKA_EC_POINT", DumpFormat::Bytes},
    {0x200UL, "CKA_SECONDARY_AUTH", DumpFormat::Bytes},
    {0x201UL, "CKA_AUTH_PIN_FLAGS", DumpFormat::Bytes},
    {0x40000211UL, "CKA_WRAP_TEMPLATE", DumpFormat::Bytes},
    {0x40000212UL, "CKA_UNWRAP_TEMPLATE", DumpFormat::Bytes},
    {0x300UL, "CKA_HW_FEATURE_TYPE", DumpFormat::Bytes},
    {0x301UL, "CKA_RESET_ON_INIT", DumpFormat::Bytes},
    {0x302UL, "CKA_HAS_RESET", DumpFormat::Bytes},
    {0x400UL, "CKA_PIXEL_X", DumpFormat::Bytes},
    {0x401UL, "CKA_PIXEL_Y", DumpFormat::Bytes},
    {0x402UL, "CKA_RESOLUTION", DumpFormat::Bytes},
    {0x403UL, "CKA_CHAR_ROWS", DumpFormat::Bytes},
    {0x404UL, "CKA_CHAR_COLUMNS", DumpFormat::Bytes},
    {0x405UL, "CKA_COLOR", DumpFormat::Bytes},
    {0x406UL, "CKA_BITS_PER_PIXEL", DumpFormat::Bytes},
    {0x480UL, "CKA_CHAR_SETS", DumpFormat::Bytes},
    {0x481UL, "CKA_ENCODING_METHODS", DumpFormat::Bytes},
    {0x482UL, "CKA_MIME_TYPES", DumpFormat::Bytes},
    {0x500UL, "CKA_MECHANISM_TYPE", DumpFormat::Bytes},
};
// The entry count. It sizes every template built from DumpTemplate and the lengths vector of each
// object.
constexpr size_t DumpTemplateSize = sizeof(DumpTemplate) / sizeof(DumpTemplate[0]);
// Adding or removing an entry breaks the build until this count is changed to match.
static_assert(DumpTemplateSize == 78, "the dump reads 78 attributes");

// A mechanism value and the name mechanismName gives it.
struct MechanismEntry
{
    // The key of the binary search in mechanismName; the entries must stay in ascending order of
    // it.
    CK_MECHANISM_TYPE value;
    const char* name;
};

// Sorted by value.
const MechanismEntry MechanismNames[] = {
    {0x0, "CKM_RSA_PKCS_KEY_PAIR_GEN"},
    {0x1, "CKM_RSA_PKCS"},
    {0x2, "CKM_RSA_9796"},
    {0x3, "CKM_RSA_X_509"},
    {0x4, "CKM_MD2_RSA_PKCS"},
    {0x5, "CKM_MD5_RSA_PKCS"},
    {0x6, "CKM_SHA1_RSA_PKCS"},
    {0x7, "CKM_RIPEMD128_RSA_PKCS"},
    {0x8, "CKM_RIPEMD160_RSA_PKCS"},
    {0x9, "CKM_RSA_PKCS_OAEP"},
    {0xA, "CKM_RSA_X9_31_KEY_PAIR_GEN"},
    {0xB, "CKM_RSA_X9_31"},
    {0xC, "CKM_SHA1_RSA_X9_31"},
    {0xD, "CKM_RSA_PKCS_PSS"},
    {0xE, "CKM_SHA1_RSA_PKCS_PSS"},
    {0x10, "CKM_DSA_KEY_PAIR_GEN"},
    {0x11, "CKM_DSA"},
    {0x12, "CKM_DSA_SHA1"},
    {0x20, "CKM_DH_PKCS_KEY_PAIR_GEN"},
    {0x21, "CKM_DH_PKCS_DERIVE"},
    {0x30, "CKM_X9_42_DH_KEY_PAIR_GEN"},
    {0x31, "CKM_X9_42_DH_DERIVE"},
    {0x32, "CKM_X9_42_DH_HYBRID_DERIVE"},
    {0x33, "CKM_X9_42_MQV_DERIVE"},
    {0x40, "CKM_SHA256_RSA_PKCS"},
    {0x41, "CKM_SHA384_RSA_PKCS"},
    {0x42, "CKM_SHA512_RSA_PKCS"},
    {0x43, "CKM_SHA256_RSA_PKCS_PSS"},
    {0x44, "CKM_SHA384_RSA_PKCS_PSS"},
    {0x45, "CKM_SHA512_RSA_PKCS_PSS"},
    {0x100, "CKM_RC2_KEY_GEN"},
    {0x101, "CKM_RC2_ECB"},
    {0x102, "CKM_RC2_CBC"},
    {0x103, "CKM_RC2_MAC"},
    {0x104, "CKM_RC2_MAC_GENERAL"},
    {0x105, "CKM_RC2_CBC_PAD"},
    {0x110, "CKM_RC4_KEY_GEN"},
    {0x111, "CKM_RC4"},
    {0x120, "CKM_DES_KEY_GEN"},
    {0x121, "CKM_DES_ECB"},
    {0x122, "CKM_DES_CBC"},
    {0x123, "CKM_DES_MAC"},
    {0x124, "CKM_DES_MAC_GENERAL"},
    {0x125, "CKM_DES_CBC_PAD"},
    {0x130, "CKM_DES2_KEY_GEN"},
    {0x131, "CKM_DES3_KEY_GEN"},
    {0x132, "CKM_DES3_ECB"},
    {0x133, "CKM_DES3_CBC"},
    {0x134, "CKM_DES3_MAC"},
    {0x135, "CKM_DES3_MAC_GENERAL"},
    {0x136, "CKM_DES3_CBC_PAD"},
    {0x140, "CKM_CDMF_KEY_GEN"},
    {0x141, "CKM_CDMF_ECB"},
    {0x142, "CKM_CDMF_CBC"},
    {0x143, "CKM_CDMF_MAC"},
    {0x144, "CKM_CDMF_MAC_GENERAL"},
    {0x145, "CKM_CDMF_CBC_PAD"},
    {0x150, "CKM_DES_OFB64"},
    {0x151, "CKM_DES_OFB8"},
    {0x152, "CKM_DES_CFB64"},
    {0x153, "CKM_DES_CFB8"},
    {0x200, "CKM_MD2"},
    {0x201, "CKM_MD2_HMAC"},
    {0x202, "CKM_MD2_HMAC_GENERAL"},
    {0x210, "CKM_MD5"},
    {0x211, "CKM_MD5_HMAC"},
    {0x212, "CKM_MD5_HMAC_GENERAL"},
    {0x220, "CKM_SHA_1"},
    {0x221, "CKM_SHA_1_HMAC"},
    {0x222, "CKM_SHA_1_HMAC_GENERAL"},
    {0x230, "CKM_RIPEMD128"},
    {0x231, "CKM_RIPEMD128_HMAC"},
    {0x232, "CKM_RIPEMD128_HMAC_GENERAL"},
    {0x240, "CKM_RIPEMD160"},
    {0x241, "CKM_RIPEMD160_HMAC"},
    {0x242, "CKM_RIPEMD160_HMAC_GENERAL"},
    {0x250, "CKM_SHA256"},
    {0x251, "CKM_SHA256_HMAC"},
    {0x252, "CKM_SHA256_HMAC_GENERAL"},
    {0x260, "CKM_SHA384"},
    {0x261, "CKM_SHA384_HMAC"},
    {0x262, "CKM_SHA384_HMAC_GENERAL"},
    {0x270, "CKM_SHA512"},
    {0x271, "CKM_SHA512_HMAC"},
    {0x272, "CKM_SHA512_HMAC_GENERAL"},
    {0x300, "CKM_CAST_KEY_GEN"},
    {0x301, "CKM_CAST_ECB"},
    {0x302, "CKM_CAST_CBC"},
    {0x303, "CKM_CAST_MAC"},
    {0x304, "CKM_CAST_MAC_GENERAL"},
    {0x305, "CKM_CAST_CBC_PAD"},
    {0x310, "CKM_CAST3_KEY_GEN"},
    {0x311, "CKM_CAST3_ECB"},
    {0x312, "CKM_CAST3_CBC"},
    {0x313, "CKM_CAST3_MAC"},
    {0x314, "CKM_CAST3_MAC_GENERAL"},
    {0x315, "CKM_CAST3_CBC_PAD"},
    {0x320, "CKM_CAST128_KEY_GEN"},
    {0x321, "CKM_CAST128_ECB"},
    {0x322, "CKM_CAST128_CBC"},
    {0x323, "CKM_CAST128_MAC"},
    {0x324, "CKM_CAST128_MAC_GENERAL"},
    {0x325, "CKM_CAST128_CBC_PAD"},
    {0x330, "CKM_RC5_KEY_GEN"},
    {0x331, "CKM_RC5_ECB"},
    {0x332, "CKM_RC5_CBC"},
    {0x333, "CKM_RC5_MAC"},
    {0x334, "CKM_RC5_MAC_GENERAL"},
    {0x335, "CKM_RC5_CBC_PAD"},
    {0x340, "CKM_IDEA_KEY_GEN"},
    {0x341, "CKM_IDEA_ECB"},
    {0x342, "CKM_IDEA_CBC"},
    {0x343, "CKM_IDEA_MAC"},
    {0x344, "CKM_IDEA_MAC_GENERAL"},
    {0x345, "CKM_IDEA_CBC_PAD"},
    {0x350, "CKM_GENERIC_SECRET_KEY_GEN"},
    {0x360, "CKM_CONCATENATE_BASE_AND_KEY"},
    {0x362, "CKM_CONCATENATE_BASE_AND_DATA"},
    {0x363, "CKM_CONCATENATE_DATA_AND_BASE"},
    {0x364, "CKM_XOR_BASE_AND_DATA"},
    {0x365, "CKM_EXTRACT_KEY_FROM_KEY"},
    {0x370, "CKM_SSL3_PRE_MASTER_KEY_GEN"},
    {0x371, "CKM_SSL3_MASTER_KEY_DERIVE"},
    {0x372, "CKM_SSL3_KEY_AND_MAC_DERIVE"},
    {0x373, "CKM_SSL3_MASTER_KEY_DERIVE_DH"},
    {0x374, "CKM_TLS_PRE_MASTER_KEY_GEN"},
    {0x375, "CKM_TLS_MASTER_KEY_DERIVE"},
    {0x376, "CKM_TLS_KEY_AND_MAC_DERIVE"},
    {0x377, "CKM_TLS_MASTER_KEY_DERIVE_DH"},
    {0x378, "CKM_TLS_PRF"},
    {0x380, "CKM_SSL3_MD5_MAC"},
    {0x381, "CKM_SSL3_SHA1_MAC"},
    {0x390, "CKM_MD5_KEY_DERIVATION"},
    {0x391, "CKM_MD2_KEY_DERIVATION"},
    {0x392, "CKM_SHA1_KEY_DERIVATION"},
    {0x393, "CKM_SHA256_KEY_DERIVATION"},
    {0x394, "CKM_SHA384_KEY_DERIVATION"},
    {0x395, "CKM_SHA512_KEY_DERIVATION"},
    {0x3A0, "CKM_PBE_MD2_DES_CBC"},
    {0x3A1, "CKM_PBE_MD5_DES_CBC"},
    {0x3A2, "CKM_PBE_MD5_CAST_CBC"},
    {0x3A3, "CKM_PBE_MD5_CAST3_CBC"},
    {0x3A4, "CKM_PBE_MD5_CAST128_CBC"},
    {0x3A5, "CKM_PBE_SHA1_CAST128_CBC"},
    {0x3A6, "CKM_PBE_SHA1_RC4_128"},
    {0x3A7, "CKM_PBE_SHA1_RC4_40"},
    {0x3A8, "CKM_PBE_SHA1_DES3_EDE_CBC"},
    {0x3A9, "CKM_PBE_SHA1_DES2_EDE_CBC"},
    {0x3AA, "CKM_PBE_SHA1_RC2_128_CBC"},
    {0x3AB, "CKM_PBE_SHA1_RC2_40_CBC"},
    {0x3B0, "CKM_PKCS5_PBKD2"},
    {0x3C0, "CKM_PBA_SHA1_WITH_SHA1_HMAC"},
    {0x3D0, "CKM_WTLS_PRE_MASTER_KEY_GEN"},
    {0x3D1, "CKM_WTLS_MASTER_KEY_DERIVE"},
    {0x3D2, "CKM_WTLS_MASTER_KEY_DERIVE_DH_ECC"},
    {0x3D3, "CKM_WTLS_PRF"},
    {0x3D4, "CKM_WTLS_SERVER_KEY_AND_MAC_DERIVE"},
    {0x3D5, "CKM_WTLS_CLIENT_KEY_AND_MAC_DERIVE"},
    {0x400, "CKM_KEY_WRAP_LYNKS"},
    {0x401, "CKM_KEY_WRAP_SET_OAEP"},
    {0x500, "CKM_CMS_SIG"},
    {0x1000, "CKM_SKIPJACK_KEY_GEN"},
    {0x1001, "CKM_SKIPJACK_ECB64"},
    {0x1002, "CKM_SKIPJACK_CBC64"},
    {0x1003, "CKM_SKIPJACK_OFB64"},
    {0x1004, "CKM_SKIPJACK_CFB64"},
    {0x1005, "CKM_SKIPJACK_CFB32"},
    {0x1006, "CKM_SKIPJACK_CFB16"},
    {0x1007, "CKM_SKIPJACK_CFB8"},
    {0x1008, "CKM_SKIPJACK_WRAP"},
    {0x1009, "CKM_SKIPJACK_PRIVATE_WRAP"},
    {0x100A, "CKM_SKIPJACK_RELAYX"},
    {0x1010, "CKM_KEA_KEY_PAIR_GEN"},
    {0x1011, "CKM_KEA_KEY_DERIVE"},
    {0x1020, "CKM_FORTEZZA_TIMESTAMP"},
    {0x1030, "CKM_BATON_KEY_GEN"},
    {0x1031, "CKM_BATON_ECB128"},
    {0x1032, "CKM_BATON_ECB96"},
    {0x1033, "CKM_BATON_CBC128"},
    {0x1034, "CKM_BATON_COUNTER"},
    {0x1035, "CKM_BATON_SHUFFLE"},
    {0x1036, "CKM_BATON_WRAP"},
    {0x1040, "CKM_EC_KEY_PAIR_GEN"},
    {0x1041, "CKM_ECDSA"},
    {0x1042, "CKM_ECDSA_SHA1"},
    {0x1050, "CKM_ECDH1_DERIVE"},
    {0x1051, "CKM_ECDH1_COFACTOR_DERIVE"},
    {0x1052, "CKM_ECMQV_DERIVE"},
    {0x1060, "CKM_JUNIPER_KEY_GEN"},
    {0x1061, "CKM_JUNIPER_ECB128"},
    {0x1062, "CKM_JUNIPER_CBC128"},
    {0x1063, "CKM_JUNIPER_COUNTER"},
    {0x1064, "CKM_JUNIPER_SHUFFLE"},
    {0x1065, "CKM_JUNIPER_WRAP"},
    {0x1070, "CKM_FASTHASH"},
    {0x1080, "CKM_AES_KEY_GEN"},
    {0x1081, "CKM_AES_ECB"},
    {0x1082, "CKM_AES_CBC"},
    {0x1083, "CKM_AES_MAC"},
    {0x1084, "CKM_AES_MAC_GENERAL"},
    {0x1085, "CKM_AES_CBC_PAD"},
    {0x1090, "CKM_BLOWFISH_KEY_GEN"},
    {0x1091, "CKM_BLOWFISH_CBC"},
    {0x1092, "CKM_TWOFISH_KEY_GEN"},
    {0x1093, "CKM_TWOFISH_CBC"},
    {0x1100, "CKM_DES_ECB_ENCRYPT_DATA"},
    {0x1101, "CKM_DES_CBC_ENCRYPT_DATA"},
    {0x1102, "CKM_DES3_ECB_ENCRYPT_DATA"},
    {0x1103, "CKM_DES3_CBC_ENCRYPT_DATA"},
    {0x1104, "CKM_AES_ECB_ENCRYPT_DATA"},
    {0x1105, "CKM_AES_CBC_ENCRYPT_DATA"},
    {0x2000, "CKM_DSA_PARAMETER_GEN"},
    {0x2001, "CKM_DH_PKCS_PARAMETER_GEN"},
    {0x2002, "CKM_X9_42_DH_PARAMETER_GEN"},
};
// Pins the table's length, so an entry lost or added by an edit shows at build time. The sort
// order is not checked, yet mechanismName's binary search depends on it.
static_assert(sizeof(MechanismNames) / sizeof(MechanismNames[0]) == 214, "the standard mechanisms");

// A class that gets a section of its own in the dump, and the name in that section's heading.
struct DumpClass
{
    CK_OBJECT_CLASS objectClass;
    const char* name;
};

// Written untranslated: support reads these files.
const DumpClass DumpClasses[] = {
    {CKO_DATA, "Data object"},        {CKO_CERTIFICATE, "Certificate"}, {CKO_PUBLIC_KEY, "Public key"},
    {CKO_PRIVATE_KEY, "Private key"}, {CKO_SECRET_KEY, "Secret key"},
};

// A linear search of the template for the type's format. A type that is not in the template, which
// a caller of formatValue may pass, is written as bytes.
DumpFormat formatOf(CK_ATTRIBUTE_TYPE type)
{
    for (const DumpAttribute& attribute : DumpTemplate) {
        if (attribute.type == type) {
            return attribute.format;
        }
    }
    return DumpFormat::Bytes;
}

// Private and secret keys are the only classes whose KeyMaterial attributes attributeLines leaves
// unread. For any other class those attributes are read and written as bytes.
bool holdsKeyMaterial(CK_OBJECT_CLASS objectClass)
{
    return objectClass == CKO_PRIVATE_KEY || objectClass == CKO_SECRET_KEY;
}

// Names a key type by its place in one of two tables; a value that is in neither is written as its
// decimal number.
QString keyTypeName(CK_ULONG keyType)
{
    static const char* const asymmetric[] = {"CKK_RSA", "CKK_DSA",      "CKK_DH",
                                             "CKK_EC",  "CKK_X9_42_DH", "CKK_KEA"};
    static const char* const secret[] = {
        "CKK_GENERIC_SECRET", "CKK_RC2",     "CKK_RC4",   "CKK_DES", "CKK_DES2",     "CKK_DES3",
        "CKK_CAST",           "CKK_CAST3",   "CKK_CAST5", "CKK_RC5", "CKK_IDEA",     "CKK_SKIPJACK",
        "CKK_BATON",          "CKK_JUNIPER", "CKK_CDMF",  "CKK_AES", "CKK_BLOWFISH", "CKK_TWOFISH",
    };
    // CK_ULONG is unsigned, so this branch covers every value from zero up to CKK_KEA and indexes
    // the six asymmetric names directly. The table's order must follow the values of the
    // constants.
    if (keyType <= CKK_KEA) {
        return QString::fromLatin1(asymmetric[keyType]);
    }
    // The secret names are indexed from CKK_GENERIC_SECRET. This relies on the constants from it
    // up to CKK_TWOFISH being consecutive, eighteen of them, as the table has. Values between
    // CKK_KEA and CKK_GENERIC_SECRET fall through to their number.
    if (keyType >= CKK_GENERIC_SECRET && keyType <= CKK_TWOFISH) {
        return QString::fromLatin1(secret[keyType - CKK_GENERIC_SECRET]);
    }
    // A vendor-defined type gets only this generic name, not its own value.
    if (keyType == CKK_VENDOR_DEFINED) {
        return QStringLiteral("CKK_VENDOR_DEFINED");
    }
    return QString::number(keyType);
}

// Trailing NUL bytes are cut off before the UTF-8 decoding, and white space at both ends is
// trimmed after it. An empty value gives empty quotes.
QString textValue(const QByteArray& value)
{
    int end = value.size();
    while (end > 0 && value.at(end - 1) == '\0') {
        --end;
    }
    // The leading newline and four spaces put the quoted text on its own line below the
    // attribute's name.
    return QStringLiteral("\n    \"%1\"").arg(QString::fromUtf8(value.constData(), end).trimmed());
}

// Any value that is not exactly eight bytes is replaced by eight spaces. An empty or odd-sized
// date therefore still gives the fixed shape, with blank groups.
QString dateValue(const QByteArray& value)
{
    const QByteArray date = value.size() == 8 ? value : QByteArray(8, ' ');
    return QStringLiteral("%1-%2-%3")
        .arg(QString::fromLatin1(date.mid(0, 4)), QString::fromLatin1(date.mid(4, 2)),
             QString::fromLatin1(date.mid(6, 2)));
}

// A length can be used only if the module reported one and it fits the int size a QByteArray
// takes. An unavailable length, or one above INT_MAX, leaves the attribute out of the second read.
bool fitsByteArray(CK_ULONG length)
{
    return length != CK_UNAVAILABLE_INFORMATION && length <= static_cast<CK_ULONG>(INT_MAX);
}

} // namespace

// Names a mechanism value. An unknown value gives an empty string, so a Mechanism line in
// formatValue then ends in a space.
QString TokenDump::mechanismName(CK_MECHANISM_TYPE mechanism)
{
    // Both special values are handled before the search, because neither of them is in the table.
    if (mechanism == CKM_VENDOR_DEFINED) {
        return QStringLiteral("CKM_VENDOR_DEFINED");
    }
    if (mechanism == CK_UNAVAILABLE_INFORMATION) {
        return QStringLiteral("CKM_UNAVAILABLE");
    }
    const auto end = std::end(MechanismNames);
    // lower_bound finds the first entry whose value is not below the one sought. That entry is the
    // one sought only if the value is present, and the search is valid only while the table stays
    // sorted.
    const auto it = std::lower_bound(
        std::begin(MechanismNames), end, mechanism,
        [](const MechanismEntry& entry, CK_MECHANISM_TYPE value) { return entry.value < value; });
    // Running past the end, or landing on a different value, means the value is not in the table.
    if (it == end || it->value != mechanism) {
        return QString();
    }
    return QString::fromLatin1(it->name);
}

// Writes the bytes in rows of sixteen. Each row starts on a new line, indented five spaces, then
// has sixteen three-character hex cells (blank past the end of a short last row), three spaces,
// and one character per byte. An empty value gives an empty string.
QString TokenDump::hexDump(const QByteArray& value)
{
    // Written character by character: a dump of thousands of certificates holds millions of cells.
    static const char Digits[] = "0123456789ABCDEF";
    const int size = value.size();
    // Rounds up: 20 bytes make 2 rows.
    const int rows = (size + 15) / 16;
    // Sized exactly. Each row takes 6 lead-in characters, 48 for the cells and 3 for the gap, plus
    // one text character per byte. For 20 bytes that is 2 × 57 + 20 = 134, so every character is
    // written and none is left uninitialised.
    QString text(rows * (6 + 16 * 3 + 3) + size, Qt::Uninitialized);
    QChar* out = text.data();
    for (int row = 0; row < size; row += 16) {
        // A short last row stops at size; its cells past that point are written as blanks.
        const int end = std::min(row + 16, size);
        for (const char c : {'\n', ' ', ' ', ' ', ' ', ' '}) {
            *out++ = QLatin1Char(c);
        }
        for (int i = row; i < row + 16; ++i) {
            if (i >= end) {
                for (int blank = 0; blank < 3; ++blank) {
                    *out++ = QLatin1Char(' ');
                }
                continue;
            }
            // Converted to unsigned so that both nibbles index Digits within 0 to 15.
            const auto byte = static_cast<unsigned char>(value.at(i));
            *out++ = QLatin1Char(Digits[byte >> 4]);
            *out++ = QLatin1Char(Digits[byte & 0xF]);
            *out++ = QLatin1Char(' ');
        }
        for (int blank = 0; blank < 3; ++blank) {
            *out++ = QLatin1Char(' ');
        }
        // Only real bytes get a text character, so a short row is not padded in this column.
        for (int i = row; i < end; ++i) {
            // Bytes from 0x21 to 0x7F are written as themselves; every other byte, a space
            // included, becomes a dot.
            const auto byte = static_cast<unsigned char>(value.at(i));
            *out++ = byte >= 0x21 && byte <= 0x7F ? QChar(byte) : QLatin1Char('.');
        }
    }
    return text;
}

// Formats one value by its attribute's template format. Text, dates and all byte formats are
// written even when the value is empty. The other formats give an empty string for an empty value;
// otherwise they take a number from attributeNumber.
QString TokenDump::formatValue(CK_ATTRIBUTE_TYPE type, const QByteArray& value)
{
    const DumpFormat format = formatOf(type);
    // Skip and KeyMaterial values are dumped as bytes here. Keeping key material out of the file
    // is done in attributeLines, which never reads it.
    switch (format) {
    case DumpFormat::Text:
        return textValue(value);
    case DumpFormat::Date:
        return dateValue(value);
    case DumpFormat::Bytes:
    case DumpFormat::KeyMaterial:
    case DumpFormat::Skip:
        return hexDump(value);
    default:
        break;
    }
    if (value.isEmpty()) {
        return QString();
    }
    const CK_ULONG number = attributeNumber(value);
    switch (format) {
    case DumpFormat::Flag:
        // Only the first byte counts: any nonzero byte gives TRUE.
        return value.at(0) != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case DumpFormat::CertificateType:
        if (number == CKC_X_509) {
            return QStringLiteral("CKC_X_509");
        }
        if (number == CKC_X_509_ATTR_CERT) {
            return QStringLiteral("CKC_X_509_ATTR_CERT");
        }
        return QString::number(number);
    case DumpFormat::KeyType:
        return keyTypeName(number);
    case DumpFormat::BitCount:
        // The hex part is zero-padded to eight digits, so 2048 gives "00000800 (2048)".
        return QStringLiteral("%1 (%2)").arg(number, 8, 16, QLatin1Char('0')).arg(number);
    case DumpFormat::Mechanism:
        // The hex part is space-padded to four places, and toUpper capitalises its letters. So
        // 0x3a0 gives " 3A0 (928) CKM_PBE_MD2_DES_CBC".
        return QStringLiteral("%1 (%2) %3")
            .arg(number, 4, 16, QLatin1Char(' '))
            .arg(number)
            .arg(mechanismName(number))
            .toUpper();
    default:
        return hexDump(value);
    }
}

namespace {

// An object as the first of its two reads left it: its class and the length of each attribute of
// the template.
struct ObjectLengths
{
    // The object as the search found it; the second read goes back to this handle.
    CK_OBJECT_HANDLE handle = CK_INVALID_HANDLE;
    // Stays CK_UNAVAILABLE_INFORMATION when the class could not be read. Such an object then
    // matches none of the dump's classes and is left out.
    CK_OBJECT_CLASS objectClass = CK_UNAVAILABLE_INFORMATION;
    // One length per template entry, in template order, exactly as the first read returned them,
    // CK_UNAVAILABLE_INFORMATION included.
    std::vector<CK_ULONG> lengths;
};

// The first read of an object: every attribute's length, and its class (the template's first
// entry), in one call. The caller holds the session.
ObjectLengths readLengths(QPKCSManager& manager, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object)
{
    // The class is read through entry 0 into objectClass; attributeLines never asks for that entry
    // again.
    static_assert(DumpTemplate[0].type == CKA_CLASS, "the class comes first");
    ObjectLengths read;
    read.handle = object;
    // Every entry starts with a null buffer and zero length, so for all entries but the class this
    // read asks only for lengths.
    std::vector<CK_ATTRIBUTE> templ(DumpTemplateSize);
    for (size_t i = 0; i < DumpTemplateSize; ++i) {
        templ[i] = {DumpTemplate[i].type, nullptr, 0};
    }
    CK_OBJECT_CLASS objectClass = CK_UNAVAILABLE_INFORMATION;
    templ[0].pValue = &objectClass;
    templ[0].ulValueLen = sizeof(objectClass);
    // The result says only whether every attribute was there; each entry's length tells its own.
    manager.getAttributeTemplate(session, object, templ.data(), DumpTemplateSize);
    // The class is kept only when the module reports exactly its size; otherwise the object keeps
    // the unavailable class.
    if (templ[0].ulValueLen == sizeof(objectClass)) {
        read.objectClass = objectClass;
    }
    read.lengths.resize(DumpTemplateSize);
    for (size_t i = 0; i < DumpTemplateSize; ++i) {
        read.lengths[i] = templ[i].ulValueLen;
    }
    return read;
}

// The second read of an object, of the attributes its first read found, and their lines. The caller
// holds the session.
QString attributeLines(QPKCSManager& manager, CK_SESSION_HANDLE session, const ObjectLengths& first,
                       CK_OBJECT_CLASS objectClass)
{
    // A fresh template, so nothing from the first read's entries carries over except the lengths.
    std::vector<CK_ATTRIBUTE> templ(DumpTemplateSize);
    // Key material is never asked for, so it cannot end up in the file by mistake.
    std::vector<bool> wanted(DumpTemplateSize, false);
    std::vector<QByteArray> values(DumpTemplateSize);
    for (size_t i = 0; i < DumpTemplateSize; ++i) {
        const DumpFormat format = DumpTemplate[i].format;
        const CK_ULONG length = first.lengths[i];
        templ[i] = {DumpTemplate[i].type, nullptr, 0};
        // An attribute is asked for only when three things hold: the first read gave a usable
        // length, it is not the class, and it is not the key material of a private or secret key.
        wanted[i] = fitsByteArray(length) && format != DumpFormat::Skip &&
                    !(format == DumpFormat::KeyMaterial && holdsKeyMaterial(objectClass));
        // A wanted attribute of length zero is asked for with no buffer. It still gets a line,
        // with an empty value.
        if (!wanted[i] || length == 0) {
            continue;
        }
        // A zero-filled buffer of the length the first read gave; the module writes into it
        // directly.
        values[i] = QByteArray(static_cast<int>(length), '\0');
        templ[i].pValue = values[i].data();
        templ[i].ulValueLen = length;
    }
    // The result is ignored. Each entry is judged below by the length it comes back with, so one
    // missing attribute does not lose the others.
    manager.getAttributeTemplate(session, first.handle, templ.data(), DumpTemplateSize);

    QString text;
    for (size_t i = 0; i < DumpTemplateSize; ++i) {
        // An entry that this read reports as unavailable gets no line, whatever the first read
        // said about it.
        if (!wanted[i] || templ[i].ulValueLen == CK_UNAVAILABLE_INFORMATION) {
            continue;
        }
        QByteArray& value = values[i];
        // Shrinks the buffer to the returned length, and never grows it past the buffer's own
        // size.
        value.truncate(static_cast<int>(std::min<CK_ULONG>(templ[i].ulValueLen, value.size())));
        // Text values and hex dumps begin their own indented lines below the name.
        text += QLatin1String(DumpTemplate[i].name) + QLatin1String(": ") +
                TokenDump::formatValue(DumpTemplate[i].type, value) + QLatin1Char('\n');
    }
    return text;
}

} // namespace

// Formats one object. Both reads are made while the guard from lockSession is held, and the
// caller's objectClass decides whether key material is left out.
QString TokenDump::objectText(QPKCSManager& manager, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                              CK_OBJECT_CLASS objectClass)
{
    const SessionLocks::Guard guard = manager.lockSession(session);
    return attributeLines(manager, session, readLengths(manager, session, object), objectClass);
}

// Returns zero, the search's own failure code, or FileAccess. A failed search returns before the
// file is touched and leaves *fileError as it was.
quint32 TokenDump::write(QPKCSManager& manager, CK_SESSION_HANDLE session, const QString& filePath, int* fileError)
{
    TRACE_NAMED_SCOPE(Category, "dumpTokenObjects", "QPKCSManager");
    // The whole dump is made first and written in one go: a failed search or a failed write leaves
    // the file the user had.
    QByteArray dump;
    // The file is meant to be read on any system: line ends are CR LF everywhere.
    const auto put = [&dump](QString text) {
        // Every line end in the piece, including those inside attribute values, becomes CR LF
        // before the piece is appended as UTF-8.
        text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        dump += text.toUtf8();
    };
    // The rule of '=' characters frames each class heading; the dashed separator goes between the
    // objects of one class.
    const QString rule(80, QLatin1Char('='));
    const QString separator(80, QLatin1Char('-'));

    {
        // Held through the search and every read, and released before the file is written.
        const SessionLocks::Guard guard = manager.lockSession(session);
        // One search for the token's objects, each object's class read with the lengths of its
        // attributes: a search of the token for each class costs a module as much as reading every
        // object once more.
        QVector<CK_OBJECT_HANDLE> found;
        // Matches only objects stored on the token.
        CK_BBOOL onToken = CK_TRUE;
        CK_ATTRIBUTE tokenObjects = {CKA_TOKEN, &onToken, sizeof(onToken)};
        // The found handles are collected into found.
        const quint32 rv = manager.findObjects(session, &tokenObjects, 1, &found);
        if (rv != CKR_OK) {
            // A partial dump would pass for a whole one.
            scope.result = static_cast<int>(rv);
            return rv;
        }
        // All first reads are done before any section is written; each class's section then picks
        // its objects from this list.
        std::vector<ObjectLengths> objects;
        objects.reserve(static_cast<size_t>(found.size()));
        for (const CK_OBJECT_HANDLE handle : qAsConst(found)) {
            objects.push_back(readLengths(manager, session, handle));
        }
        // Sections follow the order of DumpClasses. Objects of any other class, and objects whose
        // class could not be read, are never written.
        for (const DumpClass& dumpClass : DumpClasses) {
            put(rule + QLatin1Char('\n') +
                QCoreApplication::translate("QPKCSManager", "Dumping all objects of type \"%1\"\n")
                    .arg(QLatin1String(dumpClass.name)) +
                rule + QLatin1Char('\n'));
            // In the order the search gave them, as a search for the class alone gives them.
            std::vector<const ObjectLengths*> ofClass;
            for (const ObjectLengths& object : objects) {
                if (object.objectClass == dumpClass.objectClass) {
                    ofClass.push_back(&object);
                }
            }
            // A class with no objects still gets its heading, followed by this line.
            if (ofClass.empty()) {
                put(QCoreApplication::translate("QPKCSManager", "No objects of this type were found.\n\n"));
                continue;
            }
            for (size_t i = 0; i < ofClass.size(); ++i) {
                put(attributeLines(manager, session, *ofClass[i], dumpClass.objectClass));
                // A dashed line goes between objects and a blank line after the last one, so the
                // next heading stands apart.
                put(i + 1 < ofClass.size() ? separator + QLatin1Char('\n') : QStringLiteral("\n"));
            }
        }
    }
    // Private data objects are written in the clear: only the owner may read the file.
    const int error = FileWriter::replace(filePath, dump, S_IRUSR | S_IWUSR);
    // The writer's code is handed over whether or not writing failed, so a caller sees zero after
    // a successful write.
    if (fileError != nullptr) {
        *fileError = error;
    }
    // The cause is logged, but the caller gets FileAccess rather than the file error itself; the
    // file error reaches the caller only through fileError.
    if (error != 0) {
        LOG_ERROR << QStringLiteral("The dump file cannot be written: %1").arg(FileWriter::cause(error));
        scope.result = static_cast<int>(FileAccess);
        return FileAccess;
    }
    scope.result = 0;
    return 0;
}

// Forwards to TokenDump::write with this manager; the result and fileError are write's own.
quint32 QPKCSManager::dumpTokenObjects(CK_SESSION_HANDLE session, const QString& filePath, int* fileError)
{
    return TokenDump::write(*this, session, filePath, fileError);
}

// Forwards to TokenDump::mechanismName, so an unknown value gives an empty string.
QString QPKCSManager::getMechanismName(CK_MECHANISM_TYPE mechanism)
{
    return TokenDump::mechanismName(mechanism);
}
