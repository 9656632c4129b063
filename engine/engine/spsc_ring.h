#pragma once
// The engine's ring ends for small records between the io thread, MIDI sources and the audio
// thread: util's lock-free single-producer single-consumer ring with a pop that answers an
// optional. A push into a full ring drops the item; a pop from an empty ring yields nothing.
// Made once (allocates); push and pop never allocate and are safe on the audio thread.

#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>

#include "engine/util/spsc_ring.h"

namespace io {

template <class T>
struct Producer {
  util::RingProducer<T> ring;
  bool push(const T& value) noexcept { return ring.push(value); }
};

template <class T>
struct Consumer {
  util::RingConsumer<T> ring;
  std::optional<T> pop() noexcept {
    T value{};
    if (!ring.pop(value)) return std::nullopt;
    return value;
  }
};

template <class T>
std::pair<Producer<T>, Consumer<T>> make_ring(std::size_t capacity) {
  auto [producer, consumer] = util::make_ring<T>(capacity);
  return {Producer<T>{std::move(producer)}, Consumer<T>{std::move(consumer)}};
}

// A ring end behind its own small mutex, so that the io thread can replace it and several
// MIDI sources can share one producer.
template <class T>
struct Guarded {
  std::mutex mutex;
  T value{};
};

}  // namespace io
