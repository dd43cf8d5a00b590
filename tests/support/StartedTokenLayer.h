#pragma once

#include <memory>

#include "token/TokenLayer.h"

namespace KeysteadTest {

// The token layer over the components the loaded configuration names, loaded and started, as the
// program's start makes it for the window. Null, after printing why, when it cannot be loaded.
std::unique_ptr<TokenLayer> startedTokenLayer();

} // namespace KeysteadTest
