#pragma once

// The build number every version text of the program ends with (the About page, the version
// information, the unknown-card report).
inline constexpr char BuildNumber[] = "4201";
