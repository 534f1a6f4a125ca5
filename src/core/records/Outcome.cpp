/*
 * Reduces an exception to a domain, a code and a text by testing for the known types in turn, with
 * the generic domain as the last resort.
 */
#include "core/records/Outcome.h"

#include <system_error>

#include "core/records/DownloadErrorMessage.h"
#include "core/values/DomainError.h"

namespace dictova {

ErrorInfo ErrorInfo::from(const std::exception& error) {
    if (const auto* url = dynamic_cast<const URLError*>(&error)) {
        return {urlDomain, url->code(), url->what()};
    }
    if (const auto* domain = dynamic_cast<const DomainError*>(&error)) {
        return {domain->domain(), domain->code(), domain->what()};
    }
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        const auto& category = system->code().category();
        // A system_error of another category, such as a stream failure, falls through to the
        // generic domain with code 0, so its number is not taken for an errno.
        if (category == std::generic_category() || category == std::system_category()) {
            return {posixDomain, system->code().value(), system->what()};
        }
    }
    return {genericDomain, 0, error.what()};
}

ErrorInfo ErrorInfo::fromCurrentException() {
    try {
        // Rethrows the exception being handled to recover its type; with none being handled, this
        // calls std::terminate.
        throw;
    } catch (const std::exception& error) {
        return from(error);
    } catch (...) {
        return {genericDomain, 0, "An unknown error occurred."};
    }
}

}  // namespace dictova
