#include "kit/process_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vellutara::kit {

void releaseFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace vellutara::kit
