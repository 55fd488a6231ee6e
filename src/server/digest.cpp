/*
 * Hashes bytes to hex text and gives a tape its identity from the decoded game, not from the bytes
 * as sent.
 */
#include "server/digest.h"

#include <openssl/evp.h>
#include <variant>

#include <array>
#include "console/tape.h"
#include "server/checker.h"

namespace brixfall::server {

std::string sha256Hex(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr);
    constexpr std::string_view hex = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        // High half first: 0x2f gives 2 and 15, so "2f"; 32 bytes become 64 digits.
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

TapeIdentity identifyTape(std::string_view bytes) {
    auto decoded = console::decodeTape(bytes);
    if (const auto* error = std::get_if<console::TapeError>(&decoded)) {
        return TapeIdentity{{}, error->message};
    }
    const auto& game = std::get<console::Tape>(decoded);
    // Readings over the limit are refused before hashing, so such a tape gets an error and no
    // identity.
    if (const auto error = console::readingsOverLimit(game)) {
        return TapeIdentity{{}, error->message};
    }
    return TapeIdentity{sha256Hex(console::gameIdentity(game)), {}};
}

}  // namespace brixfall::server
