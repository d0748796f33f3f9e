/*
 * Turns paths and passwords into the byte strings the PDF layer takes, and splits a permission
 * word into switches. Passwords for the AES-256 handler become UTF-8, decoded in the current C
 * locale when they are not UTF-8 already. The older handlers' password form and the spellings
 * tried at open come from the shared password rules.
 */
#include "platform/splice/SpliceText.h"

#include "platform/PasswordSpellings.h"

#include <qpdf/QUtil.hh>

#include <algorithm>
#include <cwchar>

namespace plyfold::splice {

std::string pathToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::optional<std::string> localeToUtf8(const std::string& password) {
    bool has8bit = false;
    bool validUtf8 = false;
    bool utf16 = false;
    QUtil::analyze_encoding(password, has8bit, validUtf8, utf16);
    // Pure ASCII or already valid UTF-8 is returned untouched; only other 8-bit bytes are decoded.
    if (!has8bit || validUtf8) {
        return password;
    }
    std::string out;
    std::mbstate_t state{};
    const char* p = password.data();
    std::size_t left = password.size();
    while (left > 0) {
        wchar_t wide = 0;
        const std::size_t used = std::mbrtowc(&wide, p, left, &state);
        // An invalid or incomplete multibyte sequence refuses the whole password rather than
        // keeping a part of it.
        if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) {
            return std::nullopt;
        }
        const std::size_t step = used == 0 ? 1 : used; // an embedded zero byte
        out += QUtil::toUTF8(static_cast<unsigned long>(wide));
        p += step;
        left -= step;
    }
    // In the "C" locale mbrtowc may pass high bytes through unchanged; that is no decoding.
    bool stillHas8bit = false;
    bool nowUtf8 = false;
    QUtil::analyze_encoding(out, stillHas8bit, nowUtf8, utf16);
    if (!nowUtf8) {
        return std::nullopt;
    }
    return out;
}

std::vector<std::string> passwordCandidates(const std::string& password) {
    return PasswordSpellings(password);
}

std::optional<std::string> passwordForR4(const std::string& password) {
    return PortableLegacyPassword(password);
}

std::optional<std::string> passwordForR6(const std::string& password) {
    return localeToUtf8(password);
}

R4Permissions r4Permissions(std::uint32_t p) {
    R4Permissions r;
    r.printLow = (p & 0x4u) != 0;
    // High-quality printing counts only when printing itself is allowed: p = 0x800 alone gives
    // both false.
    r.printHigh = r.printLow && (p & 0x800u) != 0;
    r.modifyOther = (p & 0x8u) != 0;
    r.extract = (p & 0x10u) != 0;
    r.annotateAndForm = (p & 0x20u) != 0;
    r.formFilling = (p & 0x100u) != 0;
    r.accessibility = (p & 0x200u) != 0;
    r.assemble = (p & 0x400u) != 0;
    return r;
}

} // namespace plyfold::splice
