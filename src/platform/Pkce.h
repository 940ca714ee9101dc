#pragma once

#include <QByteArray>

// Proof Key for Code Exchange (RFC 7636, method S256): the verifier stays in
// the app until the code is exchanged; the authorisation request carries
// only its challenge, so a code caught on its way back is worth nothing.
namespace Pkce {

// 32 bytes of the system's random source, base64url without padding (43 characters).
QByteArray newVerifier();
// BASE64URL(SHA-256(verifier)) without padding.
QByteArray challengeOf(const QByteArray &verifier);

} // namespace Pkce
