#pragma once

#include <string>

// Root passwords for new AWS accounts.
namespace morvath::cmd {

struct GeneratedPassword {
  std::string password;
  std::string error;  // empty on success
};

// 25 characters (15 letters, 5 digits, 5 symbols), none repeated, each drawn
// from OpenSSL's secure random source without modulo bias and inserted at a
// random place; then every character outside the letters, digits and the 21
// symbols the AWS console accepts is deleted, leaving 20 to 25 characters.
GeneratedPassword generateRootPassword();

}  // namespace morvath::cmd
