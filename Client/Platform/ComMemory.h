#pragma once
// The task allocator: memory that one module allocates and another frees
// (texts and arrays handed across interfaces) comes from this one heap.
#include <cstddef>

#include "KsExceptions.h"

KS_EXPORT void* CoTaskMemAlloc(size_t size);
KS_EXPORT void* CoTaskMemRealloc(void* block, size_t size);
// Null is allowed and ignored.
KS_EXPORT void CoTaskMemFree(void* block);
