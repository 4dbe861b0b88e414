#pragma once

#include <QString>

#include <stdexcept>

namespace vexa::app {

// A failure the user must see. `message()` is the user-facing text exactly as the
// screens show it.
class ServiceError : public std::runtime_error {
public:
    explicit ServiceError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// The program is not in a state to do this (for example: no project selected).
class StateError : public ServiceError {
public:
    using ServiceError::ServiceError;
};

// A file or folder could not be read, written, created or moved.
class FileSystemError : public ServiceError {
public:
    using ServiceError::ServiceError;
};

// The text a user sees for any failure: a ServiceError's own message, else what() as UTF-8.
inline QString serviceErrorText(const std::exception& error) {
    if (const auto* service = dynamic_cast<const ServiceError*>(&error))
        return service->message();
    return QString::fromUtf8(error.what());
}

}  // namespace vexa::app
