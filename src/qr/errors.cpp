/*
 * Turns a QrError into a short English message. The views refer to string literals, so they stay
 * valid for the whole run; None gives an empty text.
 */
#include "qr/types.hpp"

namespace morvath::qr {

std::string_view errorMessage(QrError error) {
  switch (error) {
    case QrError::None:
      return "";
    case QrError::NoQrCode:
      return "no QR code in image";
    case QrError::InvalidGridSize:
      return "invalid grid size";
    case QrError::InvalidVersion:
      return "invalid version";
    case QrError::FormatEcc:
      return "ecc format error";
    case QrError::DataEcc:
      return "ecc data error";
    case QrError::DataOverflow:
      return "data overflow";
    case QrError::DataUnderflow:
      return "data underflow";
  }
  // Reached when the value matches none of the cases.
  return "unknown error";
}

}  // namespace morvath::qr
