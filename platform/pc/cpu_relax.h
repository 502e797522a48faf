#pragma once
// Spinning on a lock another core is about to let go of.

// The pause a spinning core takes between two looks at a lock.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}
