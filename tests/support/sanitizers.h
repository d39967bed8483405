// Whether this build runs under AddressSanitizer (GCC and Clang tell it in different ways).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TARVELINO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVELINO_ASAN 1
#endif
#endif
#ifndef TARVELINO_ASAN
#define TARVELINO_ASAN 0
#endif
