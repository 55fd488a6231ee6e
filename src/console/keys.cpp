/*
 * Looks names up in the key table with sameLetters, taking the first match.
 */
#include "keys.h"

#include "text.h"

namespace brixfall::console {

std::optional<NamedKey> keyNamed(std::string_view name) {
    for (const NamedKey& named : namedKeys)
        if (sameLetters(name, named.name)) return named;
    return std::nullopt;
}

}  // namespace brixfall::console
