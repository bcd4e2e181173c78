/*
 * Makes a certificate authority for one run and a server certificate signed by it.
 * makeCredentials() makes the authority first, since the server certificate needs its name and
 * key; makeCert() builds both kinds, a null issuer meaning self-signed. A failed check() throws,
 * and the unique_ptr types then free the keys and certificates made so far.
 */
#include "certs.hpp"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace standin {
namespace {

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("certificate generation failed: ") + what);
}

KeyPtr makeKey() {
  KeyPtr key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key");
  return key;
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  check(extension != nullptr, "extension");
  const bool added = X509_add_ext(cert, extension, -1) == 1;
  // X509_add_ext stores a copy, so this one is freed, and that before check() can throw.
  X509_EXTENSION_free(extension);
  check(added, "extension");
}

CertPtr makeCert(EVP_PKEY* subjectKey, const char* commonName, X509* issuer, EVP_PKEY* issuerKey) {
  CertPtr cert(X509_new());
  check(cert != nullptr, "certificate");
  // The field counts from 0, so 2 means X.509 version 3, which extensions need.
  check(X509_set_version(cert.get(), 2) == 1, "version");
  unsigned char serial[16];
  check(RAND_bytes(serial, sizeof serial) == 1, "serial");
  // With the top bit clear the number fits 16 bytes in DER, without a leading zero byte.
  serial[0] &= 0x7F;
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  check(number != nullptr && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get())) != nullptr,
        "serial");
  BN_free(number);
  // Starts an hour back, so that a client whose clock is a little behind accepts it.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 24 * 3600);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("vaultsim"), -1,
                             -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1,
                             -1, 0);
  X509* signer = issuer != nullptr ? issuer : cert.get();
  check(X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) == 1, "issuer");
  check(X509_set_pubkey(cert.get(), subjectKey) == 1, "public key");
  // The hash is taken from the public key, so the key must be set by now. The authority's
  // identifier made here is what keyid copies into the server certificate.
  addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  if (issuer == nullptr) {
    // pathlen:0 lets this authority issue end certificates but no further authority.
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
    addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  }
  // Comes last, because the signature covers all the fields set above.
  check(X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0, "signature");
  return cert;
}

}  // namespace

Credentials makeCredentials() {
  // Freed on return, so nothing more can be signed by this authority.
  KeyPtr caKey = makeKey();
  Credentials credentials;
  credentials.caCert = makeCert(caKey.get(), "vaultsim test authority", nullptr, caKey.get());
  credentials.serverKey = makeKey();
  credentials.serverCert =
      makeCert(credentials.serverKey.get(), "localhost", credentials.caCert.get(), caKey.get());
  return credentials;
}

std::string toPem(X509* cert) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  check(bio != nullptr && PEM_write_bio_X509(bio.get(), cert) == 1, "PEM");
  // Points into the BIO's memory, so the text is copied before bio goes.
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace standin
