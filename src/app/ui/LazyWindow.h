#pragma once
// A side window that is made when it is first needed (shown, or written into) rather than at
// start-up, so the main window comes up without paying for windows nobody has opened yet.
// Copies share the one window: the start-up code keeps one, the main window another.
// Once reset, the window is gone for good and the handle says so (false), so nothing made
// while the windows are being taken down brings one back.

#include <functional>
#include <memory>

template <class T>
class LazyWindow {
public:
  LazyWindow() : S(std::make_shared<Slot>()) {}

  // The window, made now if it was not yet; null once reset.
  T* get() const {
    if (S && !S->Window && !S->Gone) {
      S->Window = std::make_shared<T>();
      if (S->Made) S->Made(*S->Window);
    }
    return S ? S->Window.get() : nullptr;
  }
  // Called with the window as soon as it is made (for all copies).
  void WhenMade(std::function<void(T&)> made) {
    if (S) S->Made = std::move(made);
  }
  T* operator->() const { return get(); }
  // Whether there is (or can be) a window: false once reset.
  explicit operator bool() const { return S && !S->Gone; }
  // Whether it has been made yet.
  bool Made() const { return S && S->Window != nullptr; }
  void reset() {
    if (!S) return;
    S->Gone = true;
    S->Window.reset();
  }

private:
  struct Slot {
    // Shared, not unique: its deleter is fixed where the window is made, so the files that
    // only hold a handle need not know the window's class.
    std::shared_ptr<T> Window;
    bool Gone = false;
    std::function<void(T&)> Made;
  };
  std::shared_ptr<Slot> S;
};
