#include "engine/PlyfoldInstance.h"

#include "engine/PathUtil.h"
#include "engine/RepairedCopy.h"
#include "engine/TextConversion.h"
#include "platform/splice/XpdfSplice.h"
#include "res/Strings.h"
#include "work/BackgroundCall.h"

namespace plyfold {

namespace {

// Documents of at most this many pages have their pages counted by the splicing library when
// they are added (a few milliseconds, beside the viewer engine's load); larger ones are taken at
// the count their page tree's root states when that is the count shown.
constexpr int kCountedPagesAtMost = 1024;

// Bit of the permission word that allows copying (extracting) content.
constexpr std::uint32_t kCopyPermission = 0x10;

enum class CopyProbe { Refused, Allowed, NeedsPassword };

// What the splicing library says about copying pages out of a file opened without a password,
// and how many pages the root of its page tree states (-1 when it states none).
struct SpliceProbe {
    CopyProbe copy = CopyProbe::Refused;
    int statedPages = -1;
};

SpliceProbe ProbeSplicing(const char16_t* path) {
    SpliceProbe probe;
    const SpliceInputHandle input(xpdfSpliceOpenInputW(path));
    if (input == nullptr) {
        return probe;
    }
    probe.statedPages = xpdfSpliceGetStatedPageCount(input.get());
    probe.copy = xpdfSpliceIsEncrypted(input.get()) &&
                         (xpdfSpliceGetPermissions(input.get()) & kCopyPermission) == 0
                     ? CopyProbe::NeedsPassword
                     : CopyProbe::Allowed;
    return probe;
}

// The pages the splicing library reads in a file opened without a password; -1 when it cannot.
int SplicePageCount(const char16_t* path) {
    const SpliceInputHandle input(xpdfSpliceOpenInputW(path));
    return input != nullptr ? xpdfSpliceGetPageCount(input.get()) : -1;
}

bool PasswordOpensForSplicing(const char16_t* path, const QByteArray& password) {
    XpdfSpliceInput input = xpdfSpliceOpenInputWithPasswordW(path, password.constData());
    if (input == nullptr) {
        return false;
    }
    xpdfSpliceCloseInput(input);
    return true;
}

} // namespace

bool PlyfoldInstance::Open(const QString& path) {
    // The splicing library's look at the file takes as long as the viewer engine's load, or
    // longer: it runs meanwhile, on a helper thread of its own. Its answer is only read once the
    // engine has opened the file without a password, exactly when it was asked before.
    const auto* widePath = reinterpret_cast<const char16_t*>(path.utf16());
    SpliceProbe probe;
    BackgroundCall probing([&probe, widePath] { probe = ProbeSplicing(widePath); });
    if (!PDFInstance::Open(path, ids::IDS_ENTER_PASSWORD)) {
        return false;
    }
    // A typed open password is given to the splicing library later, which then may copy.
    if (!password.isEmpty()) {
        return true;
    }
    probing.Wait();
    // The splicing layer cannot read what the viewer engine read, or reads other pages (the two
    // libraries repair damaged files differently): the merge reads the engine's repaired copy
    // instead, when the splicing layer reads the pages shown there. Otherwise the window would
    // show pages that Save Merged cannot copy, or copy others than those shown.
    // The splicing library's pages are counted, which reads every page object; in a large file
    // whose root states the pages shown, it reads those, as both libraries read a page tree by
    // one rule (counting 24,000 pages would take most of a second).
    const auto* spliced = widePath;
    QString copyName;
    const int pages = PageCount();
    const bool trustStated = pages > kCountedPagesAtMost && probe.statedPages == pages;
    if (probe.copy == CopyProbe::Refused || (!trustStated && RunInBackground<int>([widePath] {
                                                                 return SplicePageCount(widePath);
                                                             }) != pages)) {
        repairedCopy = RunInBackground<std::shared_ptr<const MemoryFile>>(
            [&path, pages] { return WriteRepairedCopy(path, QString(), pages); });
        if (repairedCopy == nullptr) {
            return false;
        }
        copyName = repairedCopy->name();
        spliced = reinterpret_cast<const char16_t*>(copyName.utf16());
        probe = RunInBackground<SpliceProbe>([spliced] { return ProbeSplicing(spliced); });
    }
    switch (probe.copy) {
    case CopyProbe::Refused:
        return false;
    case CopyProbe::Allowed:
        return true;
    case CopyProbe::NeedsPassword:
        break;
    }
    QString folder;
    QString name;
    if (!SplitPath(path, &folder, &name)) {
        name.clear();
    }
    if (!AskPassword(nullptr, ids::IDS_COPY_PASSWORD, name)) {
        return false;
    }
    const QString typed = password;
    if (!LoadDocument(path, nullptr, &typed, ids::IDS_ENTER_PASSWORD)) {
        return false;
    }
    // The viewer engine loads a file without an open password whatever password it is given, so
    // the typed password is proven where it matters: it must open the file for splicing, which a
    // wrong owner password does not. Otherwise the mistake would only show when saving.
    const QByteArray narrow = ToNarrow(typed);
    return RunInBackground<bool>(
        [spliced, &narrow] { return PasswordOpensForSplicing(spliced, narrow); });
}

} // namespace plyfold
