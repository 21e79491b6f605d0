// SPDX-License-Identifier: MIT
// tools/convert/memory.h: the cap on the reading process's address space, which makes a file that claims absurd sizes fail in seconds.
#ifndef CONVERT_MEMORY_H
#define CONVERT_MEMORY_H

// The cap in GiB (--max-memory; 0 for none).
extern double maxMemory;
extern bool capped;   // whether the cap above is the one in force

// A number of GiB, 0 or more, as the whole of `text`.
bool readGiB(const char* text, double& gib);

// A sanitizer's shadow memory is terabytes of reserved address space, so
// there no cap is set.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GLOWFIELD_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) \
    || __has_feature(memory_sanitizer)
#define GLOWFIELD_SANITIZED 1
#endif
#endif

// Caps the address space at `gib` GiB (none for 0); false with errno set
// when the system refuses.
bool capMemory(double gib);

#endif
