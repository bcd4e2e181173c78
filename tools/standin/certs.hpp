#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace standin {

struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using CertPtr = std::unique_ptr<X509, X509Free>;
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;

// A certificate authority made for this run and the server certificate it
// issued for 127.0.0.1 and localhost. The keys live in memory only.
struct Credentials {
  CertPtr caCert;
  CertPtr serverCert;
  KeyPtr serverKey;
};

// Throws std::runtime_error when OpenSSL fails.
Credentials makeCredentials();

std::string toPem(X509* cert);

}  // namespace standin
