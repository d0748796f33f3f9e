#pragma once

// The protection of a merged file: what the user chose in "Output Options" and the passwords and
// permission word that the writer receives. Pure functions, shared by the dialog and the command
// line, so that both turn the same choice into the same protection.

#include <QString>

#include <cstdint>

namespace plyfold {

// User access permission bits of the PDF standard security handler.
namespace permission {
inline constexpr std::uint32_t kPrint = 0x4;
inline constexpr std::uint32_t kModify = 0x8;
inline constexpr std::uint32_t kCopy = 0x10;
inline constexpr std::uint32_t kAnnotate = 0x20;
inline constexpr std::uint32_t kFillForms = 0x100;
inline constexpr std::uint32_t kExtractForAccessibility = 0x200;
inline constexpr std::uint32_t kAssemble = 0x400;
inline constexpr std::uint32_t kPrintHighQuality = 0x800;
inline constexpr std::uint32_t kAll = 0xFFFFFFFF;
} // namespace permission

// How a protected file is encrypted. AES-128 (revision 4) opens in older readers too, but holds
// only passwords of printable ASCII and Latin-1 characters portably; AES-256 (revision 6) holds
// any password and needs a reader of PDF 1.7 extension level 8 or of PDF 2.0.
enum class OutputEncryption { Aes128, Aes256 };

// The dialog's controls: which radio button, the password text, the five "Require this
// password for" boxes and the encryption.
struct OutputProtectionChoice {
    int protectMode = 0; // 0 "Unprotected", 1 "Protect with password:"
    QString password;
    bool viewing = false;
    bool printing = false;
    bool copying = false;
    bool annotation = false;
    bool fillingForms = false;
    OutputEncryption encryption = OutputEncryption::Aes128;

    bool AnyRequirement() const {
        return viewing || printing || copying || annotation || fillingForms;
    }
};

// What the writer receives. The output is encrypted only when a password is set.
struct OutputProtection {
    QString ownerPassword;
    QString userPassword; // equal to ownerPassword when viewing needs the password, else empty
    std::uint32_t permissions = permission::kAll;
    OutputEncryption encryption = OutputEncryption::Aes128;

    bool Encrypts() const { return !ownerPassword.isEmpty() || !userPassword.isEmpty(); }
    friend bool operator==(const OutputProtection&, const OutputProtection&) = default;
};

// The permission word: all bits set, then for each required action its bits cleared (printing:
// print and high-quality print; copying: copy and extract for accessibility; annotation: annotate;
// filling forms: fill in forms). Modify, assemble and every bit above 0x800 always stay set.
std::uint32_t PermissionWord(bool printing, bool copying, bool annotation, bool fillingForms);

// True when AES-128 holds `password` so that every reader accepts it as typed (see
// PortableLegacyPassword in platform/PasswordSpellings.h); AES-256 holds any password.
bool PasswordFitsAes128(const QString& password);

// The string id of the message that refuses the choice, or 0 when it is acceptable:
// 580 for "Protect with password:" with an empty password and some box checked, 581 for a
// password with no box checked, 582 for a password that AES-128 cannot hold (the message offers
// AES-256). "Unprotected" is always acceptable.
int ValidateOutputProtection(const OutputProtectionChoice& choice);

// The encryption as the settings keep it ("AES-128", "AES-256") and back; unknown text reads as
// AES-128, the default.
QString EncryptionName(OutputEncryption encryption);
OutputEncryption EncryptionFromName(const QString& name);

// The protection of an acceptable choice. "Unprotected" ignores the password (the boxes still
// shape the permission word, which has no effect without a password).
OutputProtection ComputeOutputProtection(const OutputProtectionChoice& choice);

} // namespace plyfold
