#pragma once
// The error of every model request and every call to the cloud service.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace cloud {

struct SendError {
  std::string message;  // shown to the user as it stands
  // The HTTP status of the reply; 0 when none arrived or the call failed before sending;
  // 404 also for an identifier refused before sending; 499 for a job the user cancelled.
  uint16_t status = 0;
  bool model_unavailable = false;  // a caller with other candidate models tries the next
  bool operator==(const SendError&) const = default;
};

// A value or the SendError of a call that did not give one.
template <class T>
class [[nodiscard]] Sent {
 public:
  Sent(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Sent(SendError error) : state_(std::in_place_index<1>, std::move(error)) {}
  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  const T& operator*() const& { return value(); }
  const SendError& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, SendError> state_;
};

struct Done {};  // the value of a call that gives nothing but success

}  // namespace cloud
