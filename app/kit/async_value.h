#pragma once

// The value of an asynchronous provider: loading, data or error. A refresh keeps the last data
// visible while it runs, and a failed refresh keeps it beside the error, so a screen can go on
// showing a list while it reloads or after a reload failed.

#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

namespace vellutara::kit {

// The text to show for a failure: what() of a std::exception, a generic Italian sentence for
// anything else.
QString errorMessageOf(const std::exception_ptr& error);

template <class T>
class AsyncValue {
public:
    // Loading, with nothing to show yet.
    AsyncValue() = default;

    static AsyncValue data(T value) {
        AsyncValue result;
        result.loading_ = false;
        result.value_.emplace(std::move(value));
        return result;
    }
    static AsyncValue failure(std::exception_ptr error) { return AsyncValue().withError(error); }

    bool isLoading() const { return loading_; }
    bool hasValue() const { return value_.has_value(); }
    bool hasError() const { return error_ != nullptr; }

    // The data: the current one, or the last one while a refresh runs or after it failed.
    const std::optional<T>& value() const { return value_; }
    // The data, or the failure rethrown; loading without data is a logic_error.
    const T& requireValue() const {
        if (error_)
            std::rethrow_exception(error_);
        if (!value_)
            throw std::logic_error("AsyncValue::requireValue() while loading");
        return *value_;
    }
    const std::exception_ptr& error() const { return error_; }
    const QString& errorMessage() const { return errorMessage_; }

    // The state of a refresh that starts now: loading, keeping the data.
    AsyncValue toLoading() const {
        AsyncValue result;
        result.value_ = value_;
        return result;
    }
    // The state of a computation that failed: the error, keeping the data.
    AsyncValue withError(std::exception_ptr error) const {
        AsyncValue result;
        result.loading_ = false;
        result.value_ = value_;
        result.error_ = std::move(error);
        result.errorMessage_ = errorMessageOf(result.error_);
        return result;
    }

private:
    bool loading_ = true;
    std::optional<T> value_;
    std::exception_ptr error_;
    QString errorMessage_;
};

}  // namespace vellutara::kit
