// The login record that dblogin hands out, and the check of a password against
// syslogins: pwhash is the lower-case hex SHA-256 of the salt followed by the password.
#pragma once

#include <string>
#include <string_view>

namespace imageserver {

inline constexpr size_t kMaxLoginField = 30;

// What a client sets with dbsetlname. The password is wiped when it is replaced or the
// record goes away.
class LoginRecord {
public:
    LoginRecord() = default;
    LoginRecord(const LoginRecord&) = delete;
    LoginRecord& operator=(const LoginRecord&) = delete;
    ~LoginRecord();

    enum class Item { Host, User, Password, Application, Language };
    void Set(Item item, std::string_view value);

    const std::string& user() const { return user_; }
    const std::string& password() const { return password_; }
    const std::string& application() const { return application_; }

private:
    std::string host_, user_, password_, application_, language_;
};

// Overwrites the characters of a text before it is released.
void Wipe(std::string& text);

// Lower-case hex SHA-256 of salt followed by password (OpenSSL EVP).
std::string PasswordHash(std::string_view salt, std::string_view password);

// Compares in constant time; the stored hash is taken without regard to case.
bool PasswordMatches(std::string_view salt, std::string_view password, std::string_view storedHash);

}  // namespace imageserver
