#pragma once

// Whether this build runs under AddressSanitizer (scripts/sanitize.sh). Its quarantine keeps freed blocks
// and its shadow grows with them, so a process's resident memory says nothing of what the code keeps.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool BuiltWithAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool BuiltWithAddressSanitizer = true;
#else
constexpr bool BuiltWithAddressSanitizer = false;
#endif
#else
constexpr bool BuiltWithAddressSanitizer = false;
#endif
