#pragma once

namespace KeysteadTest {

// Selects Qt's offscreen platform unless the caller chose one; call before the application object
// is made. Tests never need a display.
void useOffscreenPlatform();

} // namespace KeysteadTest
