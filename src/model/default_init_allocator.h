// A vector's allocator that leaves the elements made by growing it as they
// are until written (resize with no value given), so that room set aside for
// values about to be written is not cleared first, and storage is first
// touched by whoever writes it. A value given to resize or a constructor is
// still written.
#pragma once

#include <memory>
#include <utility>

namespace qm {

template <typename T>
struct DefaultInitAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  DefaultInitAllocator() = default;
  template <typename U>
  DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* place) noexcept {
    ::new (static_cast<void*>(place)) U;
  }
  template <typename U, typename... Args>
  void construct(U* place, Args&&... args) {
    ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
  }
};

}  // namespace qm
