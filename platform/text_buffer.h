// SPDX-License-Identifier: Apache-2.0
// Growable blocks of text units for the conversions.  Unlike a vector they
// leave new room uninitialised, since every unit is written before it is
// read.  Heap room comes from operator new, so a failed allocation throws
// std::bad_alloc like any other in the bridge.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

namespace platform {

template <typename Unit>
class TextBuffer {
  static_assert(std::is_trivially_copyable<Unit>::value, "units are copied as bytes");

 public:
  TextBuffer() = default;
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  Unit* data() { return units_; }
  const Unit* data() const { return units_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }

  // Room for at least `units` units in all, keeping those in use; growth at
  // least doubles, so a run of appends stays linear.
  void reserve(std::size_t units) {
    if (units <= capacity_) return;
    std::size_t grown = capacity_ * 2 > units ? capacity_ * 2 : units;
    std::unique_ptr<Unit[]> block(new Unit[grown]);
    if (size_ > 0) std::memcpy(block.get(), units_, size_ * sizeof(Unit));
    heap_ = std::move(block);
    units_ = heap_.get();
    capacity_ = grown;
  }
  // Sets the count of units in use; the room must be there already.
  void resize(std::size_t units) { size_ = units; }
  void clear() { size_ = 0; }

 protected:
  TextBuffer(Unit* room, std::size_t capacity) : units_(room), capacity_(capacity) {}

 private:
  Unit* units_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::unique_ptr<Unit[]> heap_;
};

// A TextBuffer that starts in room its owner hands it (which outlives it),
// and moves to the heap as any other once that is too small.
template <typename Unit>
class RoomTextBuffer : public TextBuffer<Unit> {
 public:
  RoomTextBuffer(Unit* room, std::size_t capacity) : TextBuffer<Unit>(room, capacity) {}
};

// A TextBuffer whose first `Inline` units are room of its own (on the stack
// for a local), so that short text needs no heap block at all.
template <typename Unit, std::size_t Inline>
class LocalTextBuffer : public TextBuffer<Unit> {
 public:
  LocalTextBuffer() : TextBuffer<Unit>(room_, Inline) {}

 private:
  Unit room_[Inline];
};

}  // namespace platform
