#include "ComMemory.h"

#include <cstdlib>

// One heap for every module: the allocator lives in this shared library, so
// a block allocated by a plug-in may be freed by the program and back.
void* CoTaskMemAlloc(size_t size) { return std::malloc(size ? size : 1); }

void* CoTaskMemRealloc(void* block, size_t size) { return std::realloc(block, size ? size : 1); }

void CoTaskMemFree(void* block) { std::free(block); }
