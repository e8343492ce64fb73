// Login records and password checks.
#include "login.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cctype>

namespace imageserver {

void Wipe(std::string& text) {
    // OPENSSL_cleanse is used because a compiler may drop a plain memset of memory that is not
    // read again. It has to run before clear(), which sets the size to zero and would leave
    // nothing to overwrite.
    if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

LoginRecord::~LoginRecord() { Wipe(password_); }

void LoginRecord::Set(Item item, std::string_view value) {
    switch (item) {
        case Item::Host: host_ = value; break;
        case Item::User: user_ = value; break;
        case Item::Password:
            // Assignment alone could leave the tail of a longer old password in the buffer, or
            // release the old buffer unwiped when the new one needs more room.
            Wipe(password_);
            password_ = value;
            break;
        case Item::Application: application_ = value; break;
        case Item::Language: language_ = value; break;
    }
}

// An empty result means that OpenSSL failed; a successful one has 64 characters, two for each of
// the 32 digest bytes.
std::string PasswordHash(std::string_view salt, std::string_view password) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    std::string hex;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx) return hex;
    bool ok = EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1 &&
              EVP_DigestUpdate(ctx, salt.data(), salt.size()) == 1 &&
              EVP_DigestUpdate(ctx, password.data(), password.size()) == 1 &&
              EVP_DigestFinal_ex(ctx, digest, &length) == 1;
    EVP_MD_CTX_free(ctx);
    if (!ok) return hex;
    static const char kHex[] = "0123456789abcdef";
    for (unsigned int i = 0; i < length; ++i) {
        // The high half of the byte comes first: 0xA7 gives "a7".
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 15]);
    }
    OPENSSL_cleanse(digest, sizeof digest);
    return hex;
}

bool PasswordMatches(std::string_view salt, std::string_view password, std::string_view storedHash) {
    std::string computed = PasswordHash(salt, password);
    std::string stored(storedHash);
    for (char& c : stored) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // An empty computed hash is a failed one and must not match an empty stored hash.
    // CRYPTO_memcmp takes one length for both sides, so the sizes have to agree first.
    if (computed.empty() || computed.size() != stored.size()) return false;
    return CRYPTO_memcmp(computed.data(), stored.data(), computed.size()) == 0;
}

}  // namespace imageserver
