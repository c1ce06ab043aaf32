#pragma once

// What every feature object shares: the controller it belongs to, which owns the threads, the
// settings and the notice, and a way to change a published value with its signal.

#include <QObject>

#include <utility>

namespace kelvane {

class AppState;

class Feature : public QObject {
  public:
    explicit Feature(AppState& app) : app_(app) {}

  protected:
    // Sets `field` and emits `changed` only when the value is new.
    template <class T, class Self>
    void publish(T& field, T value, void (Self::*changed)()) {
        if (field != value) {
            field = std::move(value);
            emit(static_cast<Self*>(this)->*changed)();
        }
    }

    AppState& app_;
};

}  // namespace kelvane
