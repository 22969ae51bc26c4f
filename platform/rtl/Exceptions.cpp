/*
 * Out-of-line constructors, which hand their message down to Exception, and Abort, which throws
 * EAbort.
 */
#include "platform/rtl/Exceptions.h"

Exception::Exception(std::string message) : message_(std::move(message)) {}

EAbort::EAbort() : Exception("Operation aborted") {}

EOSError::EOSError(std::string message, int error_code)
    : Exception(std::move(message)), error_code_(error_code) {}

void Abort() { throw EAbort(); }
