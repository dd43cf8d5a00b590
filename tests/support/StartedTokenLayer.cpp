/*
 * Loads the components the configuration names and starts the layer only when none failed;
 * otherwise it prints the failing path and code to stderr and gives null.
 */
#include "tests/support/StartedTokenLayer.h"

#include <cstdio>

namespace KeysteadTest {

std::unique_ptr<TokenLayer> startedTokenLayer()
{
    auto tokens = std::make_unique<TokenLayer>();
    const TokenLayer::LoadResult loaded = tokens->loadConfigured();
    if (loaded.failed != TokenLayer::Component::None) {
        std::fprintf(stderr, "the token component %s cannot be loaded (0x%x)\n", qPrintable(loaded.path),
                     static_cast<unsigned>(loaded.code));
        return nullptr;
    }
    // start() runs only after a clean load.
    tokens->start();
    return tokens;
}

} // namespace KeysteadTest
