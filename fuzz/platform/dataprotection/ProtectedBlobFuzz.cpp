// A stored protected value opened with the user's key. The key is fixed for the run (bytes 0 to
// 31, as make-seeds.sh uses them), so seeds made with it open.
#include "fuzz/ScratchFolder.h"
#include "platform/dataprotection/DataProtection.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void useFixedKey()
{
    static const bool ready = [] {
        ::setenv("XDG_DATA_HOME", fuzzScratchFolder().c_str(), 1);
        check(QDir().mkpath(Platform::dataProtectionKeyPath().section('/', 0, -2)));
        QFile key(Platform::dataProtectionKeyPath());
        QByteArray bytes(32, '\0');
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i);
        check(key.open(QIODevice::WriteOnly) && key.write(bytes) == bytes.size());
        key.close();
        check(key.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        return true;
    }();
    (void)ready;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1u << 16)
        return 0;
    useFixedKey();
    const QByteArray blob(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QByteArray plain("not cleared");
    if (!Platform::unprotectForCurrentUser(blob, &plain)) {
        check(plain.isEmpty());
        return 0;
    }
    // Whatever opened is protected again into a blob that opens to the same bytes.
    QByteArray again;
    check(Platform::unprotectForCurrentUser(Platform::protectForCurrentUser(plain), &again) && again == plain);
    return 0;
}
