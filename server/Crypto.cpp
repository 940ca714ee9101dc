/*
 * Wraps OpenSSL for the cipher steps the services share: AES-128-CBC carried as hex text,
 * triple-DES ECB carried as Base64 text, MD5 and SHA-256 digests, PBKDF2, random hex and an
 * equal-time comparison. Every cipher call goes through runCipher, which owns one EVP context per
 * call. The hex and Base64 helpers turn its raw bytes into text and back. Pass keys chain these
 * steps: passKeyFor encrypts a time cut to whole seconds, and passKeyTime decrypts and parses it
 * back. Failures come back as an empty string or an empty optional, not as exceptions.
 */
#include "Crypto.h"

#include "CipherConstants.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char *bytes(const char *text)
{
    return reinterpret_cast<const unsigned char *>(text);
}

// Runs one complete pass: init, a single update over the whole input, then final, which adds the
// padding on encryption and checks and strips it on decryption. Any step that does not return 1
// gives nullopt, and CipherCtx frees the context on every path.
std::optional<std::string> runCipher(const EVP_CIPHER *cipher, const unsigned char *key,
                                     const unsigned char *iv, bool encrypt,
                                     const std::string &input)
{
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key, iv, encrypt ? 1 : 0) != 1)
        return std::nullopt;
    // Output can run past the input by up to about one extra block. Thirty-two bytes of slack
    // covers both the 16-byte AES block and the 8-byte DES block; for example, 5 bytes into AES
    // come out as 16.
    std::vector<unsigned char> out(input.size() + 32);
    int written = 0;
    int tail = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &written,
                         reinterpret_cast<const unsigned char *>(input.data()),
                         static_cast<int>(input.size())) != 1)
        return std::nullopt;
    // Final writes after the bytes that update already produced. On decryption it fails when the
    // last block's padding does not check.
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &tail) != 1)
        return std::nullopt;
    return std::string(reinterpret_cast<const char *>(out.data()),
                       static_cast<std::size_t>(written + tail));
}

// Writes two lower-case digits per byte, high nibble first, so 0x3c becomes "3c".
std::string toHex(const unsigned char *data, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        hex.push_back(digits[data[i] >> 4]);
        hex.push_back(digits[data[i] & 0x0f]);
    }
    return hex;
}

// Accepts either case and returns -1 for any other character, so fromHex can reject it.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// An odd length or any non-hex character gives nullopt; "0aFF" decodes to the bytes 0x0a and 0xff.
std::optional<std::string> fromHex(const std::string &hex)
{
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = hexValue(hex[i]);
        const int lo = hexValue(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

// Built anew on each call. Callers pass its c_str() to OpenSSL, which reads as many bytes as the
// triple-DES key length needs.
std::string tripleDesKey()
{
    return std::string(CipherConstants::kKeyText) + CipherConstants::kTripleDesKeyCompletion;
}

} // namespace

namespace Crypto {

// Uses the same key and IV that aesDecryptHex uses. An OpenSSL failure gives an empty string
// rather than nullopt.
std::string aesEncryptHex(const std::string &plain)
{
    const auto out = runCipher(EVP_aes_128_cbc(), bytes(CipherConstants::kKeyText),
                               bytes(CipherConstants::kIvText), true, plain);
    if (!out)
        return {};
    return toHex(reinterpret_cast<const unsigned char *>(out->data()), out->size());
}

std::optional<std::string> aesDecryptHex(const std::string &hex)
{
    const auto raw = fromHex(hex);
    // CBC ciphertext with padding is always a non-zero multiple of 16 bytes, so other lengths are
    // refused before OpenSSL is called; 32 hex characters pass.
    if (!raw || raw->empty() || raw->size() % 16 != 0)
        return std::nullopt;
    return runCipher(EVP_aes_128_cbc(), bytes(CipherConstants::kKeyText),
                     bytes(CipherConstants::kIvText), false, *raw);
}

// Integer division drops the milliseconds, so 12345678 becomes 12345000, and its decimal text is
// what gets encrypted.
std::string passKeyFor(std::int64_t ms)
{
    return aesEncryptHex(std::to_string(ms / 1000 * 1000));
}

std::optional<std::int64_t> passKeyTime(const std::string &passKey)
{
    const auto plain = aesDecryptHex(passKey);
    // The plain text must be 1 to 18 decimal digits. Eighteen digits keep value * 10 + digit
    // inside int64, since 10^18 - 1 is below 2^63.
    if (!plain || plain->empty() || plain->size() > 18)
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : *plain) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string tripleDesEncryptBase64(const std::string &plain)
{
    const std::string key = tripleDesKey();
    const auto out = runCipher(EVP_des_ede3_ecb(), bytes(key.c_str()), nullptr, true, plain);
    if (!out)
        return {};
    // Base64 needs 4 characters per 3 bytes, rounded up, plus one for the NUL that EVP_EncodeBlock
    // writes. For 16 bytes that is 4 * 6 + 1 = 25; the resize then drops the NUL.
    std::string encoded(4 * ((out->size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(encoded.data()),
                                  reinterpret_cast<const unsigned char *>(out->data()),
                                  static_cast<int>(out->size()));
    encoded.resize(static_cast<std::size_t>(n));
    return encoded;
}

std::optional<std::string> tripleDesDecryptBase64(const std::string &base64)
{
    // EVP_DecodeBlock works only on whole 4-character groups, so empty or ragged input is refused
    // here.
    if (base64.empty() || base64.size() % 4 != 0)
        return std::nullopt;
    // Three bytes per group, padding groups included, so 24 characters give room for 18 bytes.
    std::string raw(base64.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(raw.data()),
                                  reinterpret_cast<const unsigned char *>(base64.data()),
                                  static_cast<int>(base64.size()));
    if (n < 0)
        return std::nullopt;
    std::size_t size = static_cast<std::size_t>(n);
    // EVP_DecodeBlock counts the padding characters as zero bytes.
    if (base64.size() >= 1 && base64[base64.size() - 1] == '=')
        --size;
    // Two '=' mean the last group carried only one byte: "QQ==" decodes to 3 bytes and is trimmed
    // to 1.
    if (base64.size() >= 2 && base64[base64.size() - 2] == '=')
        --size;
    raw.resize(size);
    const std::string key = tripleDesKey();
    return runCipher(EVP_des_ede3_ecb(), bytes(key.c_str()), nullptr, false, raw);
}

// The length comes from OpenSSL, which is 16 bytes for MD5, so the hex is 32 characters.
std::string md5Hex(const std::string &text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
    return toHex(digest, size);
}

namespace {
// Gives the raw 32-byte digest, which both the hex form and the Base64url form use.
std::string sha256(const std::string &text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<const char *>(digest), size);
}
} // namespace

std::string sha256Hex(const std::string &text)
{
    const std::string digest = sha256(text);
    return toHex(reinterpret_cast<const unsigned char *>(digest.data()), digest.size());
}

std::string sha256Base64Url(const std::string &text)
{
    const std::string digest = sha256(text);
    // 32 bytes make 11 groups, so the buffer is 4 * 11 + 1 = 45 characters; 44 are written, the
    // last being '='.
    std::string encoded(4 * ((digest.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(encoded.data()),
                                  reinterpret_cast<const unsigned char *>(digest.data()),
                                  static_cast<int>(digest.size()));
    // std::max keeps a negative return from turning into a huge size.
    encoded.resize(static_cast<std::size_t>(std::max(n, 0)));
    // Stripping the padding and swapping '+' and '/' for '-' and '_' gives the URL alphabet; the
    // 44 characters end as 43.
    while (!encoded.empty() && encoded.back() == '=')
        encoded.pop_back();
    for (char &c : encoded)
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    return encoded;
}

// count random bytes give 2 * count hex characters; the result is empty when RAND_bytes fails.
std::string randomHex(std::size_t count)
{
    std::vector<unsigned char> buffer(count);
    if (RAND_bytes(buffer.data(), static_cast<int>(count)) != 1)
        return {};
    return toHex(buffer.data(), buffer.size());
}

// The salt arrives as hex and is decoded first. Bad hex or a failing derivation gives an empty
// string; otherwise the 32-byte key becomes 64 hex characters.
std::string pbkdf2Hex(const std::string &password, const std::string &saltHex, int iterations)
{
    const auto salt = fromHex(saltHex);
    if (!salt)
        return {};
    unsigned char out[32];
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char *>(salt->data()),
                          static_cast<int>(salt->size()), iterations, EVP_sha256(),
                          sizeof out, out) != 1)
        return {};
    return toHex(out, sizeof out);
}

bool constantTimeEquals(const std::string &a, const std::string &b)
{
    // Different lengths return false at once. Equal lengths go to CRYPTO_memcmp, whose time does
    // not depend on where the bytes differ.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Wall-clock milliseconds since the Unix epoch, the unit passKeyFor takes.
std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace Crypto
