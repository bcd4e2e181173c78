#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace morvath::qr {

template <class Signature>
class FunctionRef;

// A non-owning reference to a callable, for a stage too large to be a
// template: one indirect call per use, no allocation. The callable must
// outlive the reference.
template <class Result, class... Args>
class FunctionRef<Result(Args...)> {
 public:
  template <class Callable>
  requires(!std::is_same_v<std::remove_cvref_t<Callable>, FunctionRef>)
      FunctionRef(Callable& callable)  // NOLINT: implicit by design
      : object_(std::addressof(callable)), call_([](void* object, Args... args) -> Result {
          return (*static_cast<Callable*>(object))(std::forward<Args>(args)...);
        }) {}
  Result operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

 private:
  void* object_;
  Result (*call_)(void*, Args...);
};

}  // namespace morvath::qr
