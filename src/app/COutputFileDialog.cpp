/*
 * Runs a save-mode file dialog for one output path and refuses a name whose folder is missing or
 * that is one of the input documents. The constructor switches to the widget dialog and adds an
 * "Options..." button that opens the caller's CPDFOutputOptionDlg. Whether the person presses Save
 * (accept()) or a test answerer supplies the name (DoModal), the path passes OnFileNameOK and then
 * ConfirmOverwrite before it is stored in m_pathName. DoModal clears m_pathName first, so
 * GetPathName only ever holds the result of the latest run.
 */
#include "app/COutputFileDialog.h"

#include "app/CPDFOutputOptionDlg.h"
#include "app/DialogIds.h"
#include "app/FileDialogFilter.h"
#include "app/FileDialogLayout.h"
#include "app/MergeJob.h"
#include "controls/MessageBox.h"
#include "res/Strings.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

namespace plyfold {

namespace {

// A function-local static, so one answerer is shared by every dialog until SetFileNameAnswerer
// replaces it; an empty function means the real dialog is shown.
COutputFileDialog::FileNameAnswerer& answerer() {
    static COutputFileDialog::FileNameAnswerer instance;
    return instance;
}

// A refused name keeps the dialog open; an answerer that insists on refused names is taken as
// having cancelled rather than asked forever.
constexpr int kMaxAnswers = 100;

} // namespace

COutputFileDialog::COutputFileDialog(const QString& filter, QWidget* owner,
                                     CPDFOutputOptionDlg* options, QStringList inputPaths)
    : QFileDialog(owner), m_options(options), m_inputPaths(std::move(inputPaths)) {
    // The widget-based dialog, so that it can carry the "Options..." button. The overwrite
    // question is asked by this class after its own checks (see accept()).
    setOption(QFileDialog::DontUseNativeDialog, true);
    setOption(QFileDialog::DontConfirmOverwrite, true);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setDefaultSuffix(QStringLiteral("pdf"));
    setNameFilters(NameFiltersFromResFilter(filter));
    setSizeGripEnabled(true);
    AddOptionsButton();
    FitFileDialogColumns(*this);
}

COutputFileDialog::~COutputFileDialog() = default;

void COutputFileDialog::SetFileNameAnswerer(FileNameAnswerer answererFunction) {
    answerer() = std::move(answererFunction);
}

void COutputFileDialog::AddOptionsButton() {
    m_optionsButton = new QPushButton(LoadResString(ids::IDS_OPTIONS_BUTTON), this);
    m_optionsButton->setObjectName(QStringLiteral("optionsButton"));
    // Enter in the name field must still save, never open the options.
    m_optionsButton->setAutoDefault(false);
    connect(m_optionsButton, &QPushButton::clicked, this,
            [this] { OnButtonClicked(ids::IDC_OUTPUT_OPTIONS_BUTTON); });

    // One more row below Save and Cancel, in their column.
    auto* grid = qobject_cast<QGridLayout*>(layout());
    auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    // When the layout is not a grid or the button box is not found, index stays -1 and the button
    // is appended to whatever layout exists.
    const int index = grid && buttons ? grid->indexOf(buttons) : -1;
    if (index >= 0) {
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        // For example, a button box at row 2 spanning 2 rows puts the button at row 4, in the same
        // column and with the same column span.
        grid->addWidget(m_optionsButton, row + rowSpan, column, 1, columnSpan, Qt::AlignTop);
    } else if (layout()) {
        layout()->addWidget(m_optionsButton);
    }
}

void COutputFileDialog::OnButtonClicked(int id) {
    if (id != ids::IDC_OUTPUT_OPTIONS_BUTTON || !m_options) {
        return;
    }
    const int result = m_options->DoModal(this);
    // OR-ing the results keeps the value non-zero after any showing: an accepted (1) then a
    // cancelled (2) showing gives 3.
    m_optionsConfirmed |= result;
    if (result == ids::IDOK) {
        // Back to the name: what is left to do here is to type it and save.
        if (auto* nameEdit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            nameEdit->setFocus(Qt::OtherFocusReason);
        }
    }
}

bool COutputFileDialog::IsInputPath(const QString& path, const QStringList& inputPaths) {
    return IsInputPathOrFile(path, inputPaths);
}

bool COutputFileDialog::OnFileNameOK(const QString& path) {
    const QFileInfo info(path);
    // These return without a message; accept() has already routed typed folders to the base
    // dialog's navigation.
    if (path.isEmpty() || info.isDir()) {
        return false;
    }
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir()) {
        AppMessageBoxText(this,
                          QCoreApplication::translate(
                              "QFileDialog",
                              "%1\nDirectory not found.\nPlease verify the correct directory "
                              "name was given.")
                              .arg(QDir::toNativeSeparators(folder)),
                          MessageIcon::Warning, QMessageBox::Ok, windowTitle());
        return false;
    }
    if (IsInputPath(path, m_inputPaths)) {
        AppMessageBox(this, ids::IDS_OUTPUT_IS_INPUT, {}, MessageIcon::Warning);
        return false;
    }
    return true;
}

bool COutputFileDialog::ConfirmOverwrite(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        return true;
    }
    const int answer = AppMessageBoxText(
        this,
        QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
            .arg(info.fileName()),
        MessageIcon::Warning, QMessageBox::Yes | QMessageBox::No, windowTitle());
    return answer == QMessageBox::Yes;
}

void COutputFileDialog::accept() {
    const QStringList files = selectedFiles();
    const auto* nameEdit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // The text ".." has to reach the base class so the dialog moves up a folder, not be checked as
    // a file name.
    const bool goesUp = nameEdit && nameEdit->text() == QLatin1String("..");
    if (files.isEmpty() || goesUp || QFileInfo(files.first()).isDir()) {
        // Nothing chosen yet, or a folder typed: the dialog itself moves there.
        QFileDialog::accept();
        return;
    }
    const QString& path = files.first();
    // A refusal returns without calling the base accept(), so the dialog stays open for another
    // name.
    if (!OnFileNameOK(path) || !ConfirmOverwrite(path)) {
        return;
    }
    // Stored only after both checks pass; DoModal reads it after exec() returns.
    m_pathName = path;
    QFileDialog::accept();
}

QString COutputFileDialog::CompletePath(const QString& typed) const {
    const QString absolute =
        QDir::isAbsolutePath(typed) ? typed : directory().absoluteFilePath(typed);
    const QFileInfo info(absolute);
    QString result = absolute;
    // The suffix is added only when the name has no dot at all: "report" becomes "report.pdf",
    // while "report.v2" and ".hidden" stay unchanged; an existing folder never gets it.
    if (!defaultSuffix().isEmpty() && !info.isDir() &&
        !info.fileName().contains(QLatin1Char('.'))) {
        result += QLatin1Char('.') + defaultSuffix();
    }
    return QDir::cleanPath(result);
}

int COutputFileDialog::DoModal() {
    m_pathName.clear();
    if (answerer()) {
        // Each refused name asks again, as the open dialog would. An empty answer cancels at once,
        // and 100 refusals in a row also count as a cancel.
        for (int attempt = 0; attempt < kMaxAnswers; ++attempt) {
            const QString typed = answerer()(*this);
            if (typed.isEmpty()) {
                return ids::IDCANCEL;
            }
            const QString path = CompletePath(typed);
            if (OnFileNameOK(path) && ConfirmOverwrite(path)) {
                m_pathName = path;
                return ids::IDOK;
            }
        }
        return ids::IDCANCEL;
    }
    if (exec() != QDialog::Accepted) {
        m_pathName.clear();
        return ids::IDCANCEL;
    }
    // If exec() was accepted without accept() storing a path, the first selected file is taken; an
    // empty selection still yields IDCANCEL.
    if (m_pathName.isEmpty()) {
        m_pathName = selectedFiles().value(0);
    }
    return m_pathName.isEmpty() ? ids::IDCANCEL : ids::IDOK;
}

} // namespace plyfold
