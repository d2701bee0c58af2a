#include "engine/FirmwareDigest.h"

#include <windows.h>
#include <wincrypt.h>

#include <cstring>

namespace {

// A CryptoAPI context for the guard's lifetime; a verify-only context keeps
// no key container and never asks the user anything.
class CCryptContext {
public:
    CCryptContext()
    {
        if (!CryptAcquireContextW(&m_hProv, nullptr, nullptr, PROV_RSA_AES,
                                  CRYPT_VERIFYCONTEXT | CRYPT_SILENT))
            m_hProv = 0;
    }
    ~CCryptContext()
    {
        if (m_hProv)
            CryptReleaseContext(m_hProv, 0);
    }
    CCryptContext(const CCryptContext&) = delete;
    CCryptContext& operator=(const CCryptContext&) = delete;

    HCRYPTPROV Handle() const { return m_hProv; }

private:
    HCRYPTPROV m_hProv = 0;
};

// A hash object of `context` for the guard's lifetime.
class CCryptHash {
public:
    CCryptHash(const CCryptContext& context, ALG_ID algorithm)
    {
        if (!context.Handle() || !CryptCreateHash(context.Handle(), algorithm, 0, 0, &m_hHash))
            m_hHash = 0;
    }
    ~CCryptHash()
    {
        if (m_hHash)
            CryptDestroyHash(m_hHash);
    }
    CCryptHash(const CCryptHash&) = delete;
    CCryptHash& operator=(const CCryptHash&) = delete;

    HCRYPTHASH Handle() const { return m_hHash; }

private:
    HCRYPTHASH m_hHash = 0;
};

}  // namespace

bool Sha256(const void* data, uint32_t size, uint8_t (&digest)[FIRMWARE_DIGEST_SIZE])
{
    CCryptContext context;
    CCryptHash hash(context, CALG_SHA_256);
    if (!hash.Handle())
        return false;
    if (!CryptHashData(hash.Handle(), static_cast<const BYTE*>(data), size, 0))
        return false;
    DWORD length = FIRMWARE_DIGEST_SIZE;
    return CryptGetHashParam(hash.Handle(), HP_HASHVAL, digest, &length, 0) &&
           length == FIRMWARE_DIGEST_SIZE;
}

bool CarriedImageIsIntact()
{
    uint8_t digest[FIRMWARE_DIGEST_SIZE];
    return Sha256(theFirmwareImage.data, FIRMWARE_IMAGE_SIZE, digest) &&
           std::memcmp(digest, theFirmwareImageSha256, FIRMWARE_DIGEST_SIZE) == 0;
}
