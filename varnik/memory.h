// Buffers whose size the caller reports when they cannot be had: taken from
// malloc, so that a failure comes back as null instead of going through the
// program's new handler, and released with the owning pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace varnik {

struct FreeMemory {
  void operator()(void* memory) const { std::free(memory); }
};

template <typename T>
using Buffer = std::unique_ptr<T[], FreeMemory>;

// Room for `count` values of T, left uninitialised; null when it cannot be
// had, including when its size in bytes would not fit.
template <typename T>
Buffer<T> pm_alloc_buffer(std::size_t count) {
  if (count > SIZE_MAX / sizeof(T)) return Buffer<T>();
  return Buffer<T>(static_cast<T*>(std::malloc(count == 0 ? 1 : count * sizeof(T))));
}

}  // namespace varnik
