#include "mfa/mfaQRcodes.hpp"

namespace morvath::mfa {

// Stands until the recogniser of src/qr is in place: finds nothing.
QrCodesResult recogniseGrey(const GreyImage&) { return {{}, "no QR code in image"}; }

}  // namespace morvath::mfa
