/*
 * Compiles to one malloc_trim call under glibc and to nothing elsewhere.
 */
#include "base/FreeMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void GiveBackFreeMemory() noexcept
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
