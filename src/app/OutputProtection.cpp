/*
 * Turns the "Output Options" choice into what the writer receives. ValidateOutputProtection
 * refuses a bad choice first. ComputeOutputProtection then builds the passwords and, through
 * PermissionWord, the permission word.
 */
#include "app/OutputProtection.h"

#include "platform/PasswordSpellings.h"
#include "res/Strings.h"

namespace plyfold {

std::uint32_t PermissionWord(bool printing, bool copying, bool annotation, bool fillingForms) {
    // Start from every bit set so that only the required actions clear bits. For example, printing
    // and annotation give 0xFFFFFFFF without 0x4, 0x800 and 0x20: 0xFFFFF7DB.
    std::uint32_t word = permission::kAll;
    if (printing) {
        word &= ~(permission::kPrint | permission::kPrintHighQuality);
    }
    if (copying) {
        word &= ~(permission::kCopy | permission::kExtractForAccessibility);
    }
    if (annotation) {
        word &= ~permission::kAnnotate;
    }
    if (fillingForms) {
        word &= ~permission::kFillForms;
    }
    return word;
}

int ValidateOutputProtection(const OutputProtectionChoice& choice) {
    // Any password text under "Unprotected" is accepted, since ComputeOutputProtection drops it.
    if (choice.protectMode != 1) {
        return 0;
    }
    if (choice.password.isEmpty() && choice.AnyRequirement()) {
        return ids::IDS_EMPTY_PASSWORD;
    }
    if (!choice.password.isEmpty() && !choice.AnyRequirement()) {
        return ids::IDS_PASSWORD_WITHOUT_PERMISSIONS;
    }
    // Checked last, so an empty password, or one with no box checked, gets its own message first.
    if (choice.encryption == OutputEncryption::Aes128 && !PasswordFitsAes128(choice.password)) {
        return ids::IDS_PASSWORD_NEEDS_AES256;
    }
    return 0;
}

bool PasswordFitsAes128(const QString& password) {
    return PortableLegacyPassword(password.toUtf8().toStdString()).has_value();
}

QString EncryptionName(OutputEncryption encryption) {
    return encryption == OutputEncryption::Aes256 ? QStringLiteral("AES-256")
                                                  : QStringLiteral("AES-128");
}

OutputEncryption EncryptionFromName(const QString& name) {
    // Any other text, empty included, reads as AES-128.
    return name.compare(QStringLiteral("AES-256"), Qt::CaseInsensitive) == 0
               ? OutputEncryption::Aes256
               : OutputEncryption::Aes128;
}

OutputProtection ComputeOutputProtection(const OutputProtectionChoice& choice) {
    const QString password = choice.protectMode == 1 ? choice.password : QString();
    OutputProtection result;
    result.ownerPassword = password;
    // Without viewing, the user password stays empty, so the file opens without one.
    if (choice.viewing) {
        result.userPassword = result.ownerPassword;
    }
    result.permissions =
        PermissionWord(choice.printing, choice.copying, choice.annotation, choice.fillingForms);
    result.encryption = choice.encryption;
    return result;
}

} // namespace plyfold
