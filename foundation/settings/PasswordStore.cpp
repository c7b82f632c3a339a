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
    if (!IsProtectedPassword(stored))
        return UnscrambleString(std::string(stored));
    const char* text = stored + sizeof(kProtectedPasswordPrefix) - 1;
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
    std::string clear(reinterpret_cast<const char*>(out.pbData), out.cbData);
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    // Like the scrambled form, a NUL ends the text.
    return std::string(clear.c_str());
}

void WipeString(std::string& text)
{
    // The whole capacity: a shorter text assigned later may leave older bytes behind it.
    if (text.capacity() > 0) {
        text.resize(text.capacity());
        SecureZeroMemory(&text[0], text.size());
    }
    text.clear();
}
