#pragma once
// The state the windows that are not slots keep between frames (every slot's view object owns
// its record): each keeps one record of a type of its own, declared in its own
// folder and reached through its own accessor (`picker::state(app)`, …), which the application holds here
// without knowing their types, so a view's state is not a field of the application that every
// other view can read and write.
// State more than one view reads and sets is the shared record (app/features/views/shared_views.h).
// A record is made with its defaults on first use and lives until dropped or until the window
// closes. Main thread only.

#include <memory>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>

namespace app::views {

class ViewStates {
 public:
  // The record of type T, made from `args` (its defaults without) on first use.
  template <class T, class... Args>
  T& of(Args&&... args) {
    std::shared_ptr<void>& slot = records_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>(std::forward<Args>(args)...);
    return *static_cast<T*>(slot.get());
  }
  // The record of type T when it was made, else null.
  template <class T>
  T* find() const {
    auto it = records_.find(std::type_index(typeid(T)));
    return it == records_.end() ? nullptr : static_cast<T*>(it->second.get());
  }
  // The record of type T for reading: the one made, else a record with the defaults.
  template <class T>
  const T& read() const {
    if (const T* made = find<T>()) return *made;
    static const T k_defaults{};
    return k_defaults;
  }
  // Drops the record of type T (the next `of` makes a fresh one).
  template <class T>
  void drop() {
    records_.erase(std::type_index(typeid(T)));
  }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> records_;
};

}  // namespace app::views
