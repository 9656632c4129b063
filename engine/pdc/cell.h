#pragma once
// A value with its own small lock, shared by reference counting between the engine's
// stores and every render plan that uses it. The audio thread only ever try-locks a cell
// and skips its work for the block when the engine side holds it (for a few microseconds
// while it grows or clears the value); the engine side locks normally.

#include <memory>
#include <mutex>

#include "engine/pdc/rt_mutex.h"

namespace pdc {

template <class T>
struct Cell {
  RtMutex mutex;
  T value{};
};

template <class T>
using CellPtr = std::shared_ptr<Cell<T>>;

template <class T>
CellPtr<T> make_cell() {
  return std::make_shared<Cell<T>>();
}

}  // namespace pdc
