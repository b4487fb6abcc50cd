#pragma once

#include <QString>
#include <QtGlobal>
#include <cassert>
#include <utility>
#include <variant>

namespace mivora {

/// Why an operation failed: the text for the log or the user, and the number the log record carries.
struct Error {
    QString description;
    qint32 number = 0;
};

/// The result of an operation that can fail: its value, or the error that kept it from one. It replaces the
/// older mixture of `bool` returns, `QString* error` out-parameters and "nullopt means already logged", so
/// the caller decides once whether and where the failure is logged or shown.
template <typename T> class [[nodiscard]] Expected {
public:
    Expected(T value) : m_state(std::move(value)) {}
    Expected(Error error) : m_state(std::move(error)) {}

    bool has_value() const { return std::holds_alternative<T>(m_state); }
    explicit operator bool() const { return has_value(); }

    T& value() & {
        assert(has_value());
        return std::get<T>(m_state);
    }
    const T& value() const& {
        assert(has_value());
        return std::get<T>(m_state);
    }
    T&& value() && {
        assert(has_value());
        return std::get<T>(std::move(m_state));
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T value_or(T fallback) const { return has_value() ? std::get<T>(m_state) : std::move(fallback); }

    const Error& error() const {
        assert(!has_value());
        return std::get<Error>(m_state);
    }

private:
    std::variant<T, Error> m_state;
};

/// An operation that gives nothing but can fail.
template <> class [[nodiscard]] Expected<void> {
public:
    Expected() = default;
    Expected(Error error) : m_error(std::move(error)), m_failed(true) {}

    bool has_value() const { return !m_failed; }
    explicit operator bool() const { return !m_failed; }
    const Error& error() const {
        assert(m_failed);
        return m_error;
    }

private:
    Error m_error;
    bool m_failed = false;
};

} // namespace mivora
