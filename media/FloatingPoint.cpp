/*
 * Saves the calling thread's floating-point state in file-level variables, masks its exceptions
 * and puts the state back on request.
 */
#include "media/FloatingPoint.h"

#include <cfenv>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace zephrion {
namespace {

#if defined(__x86_64__) || defined(__i386__)
// x87 control word: all six exceptions masked, extended precision, round to nearest.
constexpr unsigned short kMaskedX87ControlWord = 0x133F;
unsigned short SavedX87ControlWord = 0;
unsigned SavedMxcsr = 0;
#else
std::fenv_t SavedEnvironment;
#endif
// Makes a restore without a saved state do nothing; there is one saved state, so calls pair up and
// do not nest.
bool Saved = false;

}  // namespace

void MaskFloatingPointExceptions() {
#if defined(__x86_64__) || defined(__i386__)
  __asm__ volatile("fnstcw %0" : "=m"(SavedX87ControlWord));
  SavedMxcsr = _mm_getcsr();
  unsigned short controlWord = kMaskedX87ControlWord;
  __asm__ volatile("fldcw %0" : : "m"(controlWord));
  // Only mask bits are added, keeping the SSE rounding mode: 0x1D80, with division by zero
  // unmasked, becomes 0x1F80.
  _mm_setcsr(SavedMxcsr | _MM_MASK_MASK);
#else
  std::fegetenv(&SavedEnvironment);
  std::feholdexcept(&SavedEnvironment);
#endif
  Saved = true;
}

void RestoreFloatingPointState() {
  if (!Saved) return;
#if defined(__x86_64__) || defined(__i386__)
  __asm__ volatile("fldcw %0" : : "m"(SavedX87ControlWord));
  _mm_setcsr(SavedMxcsr);
#else
  std::fesetenv(&SavedEnvironment);
#endif
  Saved = false;
}

}  // namespace zephrion
