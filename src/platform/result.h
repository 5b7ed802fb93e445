/*
 * Keeps a value or an error in one variant; fail() wraps the error in its own type, which converts
 * implicitly to Result.
 */
#pragma once
// A small result type: a value or an error with a reason (g++ 12 has no std::expected).
#include <utility>
#include <variant>

namespace zq {

template <class E>
struct Failure {
    E error;
};

template <class E>
Failure<E> fail(E error) { return Failure<E>{std::move(error)}; }

template <class T, class E>
class Result {
public:
    // In-place indices keep value and error apart even when T and E are both int.
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure<E> failure) : state_(std::in_place_index<1>, std::move(failure.error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    // Throws std::bad_variant_access when an error is held, so test ok() first.
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const E& error() const { return std::get<1>(state_); }

private:
    std::variant<T, E> state_;
};

}  // namespace zq
