/*
 * Seals clear passwords with the Windows data protection API as prefixed base64 text and opens
 * stored ones again. The prefix alone picks the way back: sealed text goes through Base64Decode
 * and CryptUnprotectData, other text through UnscrambleString. ProtectPassword falls back to the
 * scrambled form, which UnprotectPassword can therefore still read.
 */
#include "foundation/settings/PasswordStore.h"

#include <windows.h>
#include <wincrypt.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/Base64.h"
#include "foundation/Log.h"
#include "foundation/settings/Scramble.h"

const char kProtectedPasswordPrefix[] = "DPAPI:";

// The colon is not in the base64 alphabet, so a scrambled text cannot be mistaken for a sealed
// one.
bool IsProtectedPassword(const char* stored)
{
    return stored && std::strncmp(stored, kProtectedPasswordPrefix, sizeof(kProtectedPasswordPrefix) - 1) == 0;
}

static std::string ScrambledForm(const char* clear)
{
    char* s = ScrambleString(clear);
    std::string result = s ? s : "";
    std::free(s);
    return result;
}

std::string ProtectPassword(const char* clear)
{
    if (!clear || !*clear)
        return std::string();
    DATA_BLOB in;
    in.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(clear));
    in.cbData = static_cast<DWORD>(std::strlen(clear));
    DATA_BLOB out = {0, nullptr};
    if (!CryptProtectData(&in, L"Pellwick", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        ErrorLogLastError("sealing a password", "ProtectPassword()");
        return ScrambledForm(clear);
    }
    // Four characters for each started group of three bytes, plus the NUL: 10 bytes make 4 groups,
    // so 17. Base64Encode drops a group that does not fit, so a smaller buffer would cut the
    // sealed text short.
    size_t textSize = (out.cbData + 2) / 3 * 4 + 1;
    std::string result(kProtectedPasswordPrefix);
    std::vector<char> text(textSize);
    size_t n = Base64Encode(out.pbData, out.cbData, text.data(), text.size());
    LocalFree(out.pbData);
    result.append(text.data(), n);
    return result;
}

std::string UnprotectPassword(const char* stored)
{
    if (!stored || !*stored)
        return std::string();
    if (!IsProtectedPassword(stored)) {
        char* unscrambled = UnscrambleString(stored);
        std::string clear = unscrambled ? unscrambled : "";
        if (unscrambled) {
            SecureZeroMemory(unscrambled, std::strlen(unscrambled));
            std::free(unscrambled);
        }
        return clear;
    }
    const char* text = stored + sizeof(kProtectedPasswordPrefix) - 1;
    // The extra byte keeps the buffer non-empty when nothing follows the prefix.
    std::vector<unsigned char> blob(std::strlen(text) + 1);
    int equalsSeen = 0;
    size_t n = Base64Decode(text, blob.data(), blob.size(), equalsSeen);
    DATA_BLOB in;
    in.pbData = blob.data();
    in.cbData = static_cast<DWORD>(n);
    DATA_BLOB out = {0, nullptr};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        ErrorLogLastError("opening a sealed password", "UnprotectPassword()");
        return std::string();
    }
    // Like the scrambled form, a NUL ends the text. Taken straight from the opened blob, so
    // no other copy of the clear text is left in a freed block.
    const char* opened = reinterpret_cast<const char*>(out.pbData);
    // ProtectPassword seals the characters without their NUL, so cbData has to bound the search
    // for one.
    std::string clear(opened, strnlen(opened, out.cbData));
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return clear;
}

void WipeBytes(void* bytes, size_t size)
{
    if (bytes && size > 0) SecureZeroMemory(bytes, size);
}

void WipeString(std::string& text)
{
    // The whole capacity: a shorter text assigned later may leave older bytes behind it.
    if (text.capacity() > 0) {
        // Growing to the existing capacity does not reallocate, so the old characters stay in this
        // block and are overwritten.
        text.resize(text.capacity());
        SecureZeroMemory(&text[0], text.size());
    }
    text.clear();
}
