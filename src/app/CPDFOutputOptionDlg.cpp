#include "app/CPDFOutputOptionDlg.h"

#include "app/DialogIds.h"
#include "controls/DialogUnits.h"
#include "controls/MessageBox.h"
#include "engine/Registry.h"
#include "engine/SettingsKeys.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace plyfold {

namespace {

CPDFOutputOptionDlg::Answerer& answerer() {
    static CPDFOutputOptionDlg::Answerer instance;
    return instance;
}

QString optionsSection() {
    return QString::fromLatin1(Options::Section);
}

QString encryptionEntry() {
    return QString::fromLatin1(Options::Encryption);
}

QString doubleSidedEntry() {
    return QString::fromLatin1(Options::DoubleSided);
}

} // namespace

CPDFOutputOptionDlg::CPDFOutputOptionDlg() : QDialog(nullptr) {
    setWindowTitle(QStringLiteral("Output Options"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_choice.encryption =
        EncryptionFromName(GetProfileString(optionsSection(), encryptionEntry(), QString()));
    m_doubleSided =
        GetProfileInt(optionsSection(), doubleSidedEntry(), Options::DoubleSidedDefault) != 0;
    BuildControls();
}

CPDFOutputOptionDlg::~CPDFOutputOptionDlg() = default;

void CPDFOutputOptionDlg::SetAnswerer(Answerer answererFunction) {
    answerer() = std::move(answererFunction);
}

void CPDFOutputOptionDlg::BuildControls() {
    const DialogUnits du(font());
    // The encryption's row below the boxes makes the dialog 18 units taller, the double-sided box
    // with its note 43 more.
    setFixedSize(du.Size(138, 239));

    // Created in the order they are drawn; the tab order is set below.
    m_unprotected = new QRadioButton(QStringLiteral("Unprotected"), this);
    m_unprotected->setGeometry(du.Rect(6, 3, 132, 17));
    m_protect = new QRadioButton(QStringLiteral("Protect with password:"), this);
    m_protect->setGeometry(du.Rect(6, 18, 132, 17));
    m_modeGroup = new QButtonGroup(this);
    m_modeGroup->addButton(m_unprotected, 0);
    m_modeGroup->addButton(m_protect, 1);

    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setGeometry(du.Rect(15, 37, 84, 13));

    m_requireLabel = new QLabel(QStringLiteral("Require this password for:"), this);
    m_requireLabel->setGeometry(du.Rect(16, 55, 103, 9));

    m_viewing = new QCheckBox(QStringLiteral("Viewing"), this);
    m_viewing->setGeometry(du.Rect(15, 66, 84, 14));
    m_copying = new QCheckBox(QStringLiteral("Copying"), this);
    m_copying->setGeometry(du.Rect(15, 80, 84, 14));
    m_printing = new QCheckBox(QStringLiteral("Printing"), this);
    m_printing->setGeometry(du.Rect(15, 94, 84, 14));
    m_annotation = new QCheckBox(QStringLiteral("Annotation"), this);
    m_annotation->setGeometry(du.Rect(15, 108, 84, 14));
    m_fillingForms = new QCheckBox(QStringLiteral("Filling Forms"), this);
    m_fillingForms->setGeometry(du.Rect(15, 123, 84, 14));

    m_encryptionLabel = new QLabel(QStringLiteral("&Encryption:"), this);
    m_encryptionLabel->setGeometry(du.Rect(16, 144, 42, 9));
    m_encryption = new QComboBox(this);
    m_encryption->addItem(QStringLiteral("AES-128"), int(OutputEncryption::Aes128));
    m_encryption->addItem(QStringLiteral("AES-256"), int(OutputEncryption::Aes256));
    m_encryption->setGeometry(du.Rect(60, 142, 60, 13));
    m_encryptionLabel->setBuddy(m_encryption);

    m_doubleSidedBox = new QCheckBox(QStringLiteral("&Double-sided printing"), this);
    m_doubleSidedBox->setGeometry(du.Rect(6, 161, 126, 14));
    m_doubleSidedNote = new QLabel(
        QStringLiteral("Adds a blank page after each document with an odd number of pages."), this);
    m_doubleSidedNote->setWordWrap(true);
    m_doubleSidedNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_doubleSidedNote->setGeometry(du.Rect(18, 175, 114, 26));
    m_doubleSidedBox->setAccessibleDescription(m_doubleSidedNote->text());

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setGeometry(du.Rect(27, 207, 50, 14));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setGeometry(du.Rect(83, 207, 50, 14));

    const std::pair<QWidget*, int> named[] = {
        {m_unprotected, ids::IDC_UNPROTECTED},
        {m_protect, ids::IDC_PROTECT},
        {m_password, ids::IDC_PASSWORD},
        {m_viewing, ids::IDC_REQUIRE_VIEWING},
        {m_printing, ids::IDC_REQUIRE_PRINTING},
        {m_annotation, ids::IDC_REQUIRE_ANNOTATION},
        {m_fillingForms, ids::IDC_REQUIRE_FORMS},
        {m_copying, ids::IDC_REQUIRE_COPYING},
        {m_encryption, ids::IDC_ENCRYPTION},
        {m_doubleSidedBox, ids::IDC_DOUBLE_SIDED},
        {m_ok, ids::IDOK},
        {m_cancel, ids::IDCANCEL},
    };
    for (const auto& [widget, id] : named) {
        widget->setObjectName(QString::number(id));
    }

    // The keyboard order: the buttons first, then the controls, Copying after the other boxes
    // although it is drawn second, then the encryption and the double-sided box.
    QWidget* const tabOrder[] = {m_ok,           m_cancel,  m_unprotected, m_protect,
                                 m_password,     m_viewing, m_printing,    m_annotation,
                                 m_fillingForms, m_copying, m_encryption,  m_doubleSidedBox};
    for (size_t i = 1; i < std::size(tabOrder); ++i) {
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    }

    // Only clicks switch the controls on and off; loading the choice into the radio buttons
    // does not.
    connect(m_protect, &QRadioButton::clicked, this, [this] { EnableProtectionControls(true); });
    connect(m_unprotected, &QRadioButton::clicked, this,
            [this] { EnableProtectionControls(false); });
    connect(m_ok, &QPushButton::clicked, this, &CPDFOutputOptionDlg::OnOK);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    WriteControls(m_choice);
    m_doubleSidedBox->setChecked(m_doubleSided);
    EnableProtectionControls(false);
    FitChildTexts(this, du.X(5));
    // The note wraps; where its text needs more lines than the template gives it (another font,
    // a longer translation), it grows downwards and moves the buttons, and the dialog, with it.
    const int extra =
        m_doubleSidedNote->heightForWidth(m_doubleSidedNote->width()) - m_doubleSidedNote->height();
    if (extra > 0) {
        m_doubleSidedNote->resize(m_doubleSidedNote->width(), m_doubleSidedNote->height() + extra);
        for (QPushButton* button : {m_ok, m_cancel}) {
            button->move(button->x(), button->y() + extra);
        }
        setFixedSize(width(), height() + extra);
    }
}

QWidget* CPDFOutputOptionDlg::Control(int id) const {
    return findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

void CPDFOutputOptionDlg::EnableProtectionControls(bool enable) {
    QWidget* const controls[] = {m_password,   m_viewing,      m_copying,   m_printing,
                                 m_annotation, m_fillingForms, m_encryption};
    for (QWidget* control : controls) {
        control->setEnabled(enable);
    }
}

void CPDFOutputOptionDlg::WriteControls(const OutputProtectionChoice& choice) {
    m_modeGroup->button(choice.protectMode == 1 ? 1 : 0)->setChecked(true);
    m_password->setText(choice.password);
    m_viewing->setChecked(choice.viewing);
    m_printing->setChecked(choice.printing);
    m_annotation->setChecked(choice.annotation);
    m_fillingForms->setChecked(choice.fillingForms);
    m_copying->setChecked(choice.copying);
    m_encryption->setCurrentIndex(m_encryption->findData(int(choice.encryption)));
}

OutputProtectionChoice CPDFOutputOptionDlg::ReadControls() const {
    OutputProtectionChoice choice;
    choice.protectMode = m_protect->isChecked() ? 1 : 0;
    choice.password = m_password->text();
    choice.viewing = m_viewing->isChecked();
    choice.printing = m_printing->isChecked();
    choice.annotation = m_annotation->isChecked();
    choice.fillingForms = m_fillingForms->isChecked();
    choice.copying = m_copying->isChecked();
    choice.encryption = static_cast<OutputEncryption>(m_encryption->currentData().toInt());
    return choice;
}

void CPDFOutputOptionDlg::OnInitDialog() {
    WriteControls(m_choice);
    m_doubleSidedBox->setChecked(m_doubleSided);
    // Protection is switched on only by an accepted password; after an accepted "protect with an
    // empty password" the controls stay off until a radio button is clicked.
    EnableProtectionControls(!m_ownerPassword.isEmpty() || !m_userPassword.isEmpty());
}

void CPDFOutputOptionDlg::OnOK() {
    OutputProtectionChoice choice = ReadControls();
    const int error = ValidateOutputProtection(choice);
    if (error != 0) {
        // The dialog stays open for correction and nothing it holds changes.
        AppMessageBox(this, error, {}, MessageIcon::Error);
        return;
    }
    if (choice.protectMode == 0) {
        choice.password.clear(); // the boxes keep their ticks
    }
    const OutputProtection result = ComputeOutputProtection(choice);
    m_choice = choice;
    m_ownerPassword = result.ownerPassword;
    m_userPassword = result.userPassword;
    m_permissions = result.permissions;
    m_doubleSided = m_doubleSidedBox->isChecked();
    // Kept for the next save: a user who needs AES-256 once usually needs it again, and one who
    // prints on both sides does so every time.
    WriteProfileString(optionsSection(), encryptionEntry(), EncryptionName(choice.encryption));
    WriteProfileInt(optionsSection(), doubleSidedEntry(), m_doubleSided ? 1 : 0);
    accept();
}

int CPDFOutputOptionDlg::DoModal(QWidget* owner) {
    // Parent only while shown, so that the owner never deletes the save flow's object.
    setParent(owner, windowFlags());
    setWindowModality(Qt::ApplicationModal);
    OnInitDialog();
    int result = QDialog::Rejected;
    if (answerer()) {
        setResult(QDialog::Rejected);
        answerer()(*this);
        result = this->result();
    } else {
        result = exec();
    }
    setParent(nullptr, windowFlags());
    return result == QDialog::Accepted ? ids::IDOK : ids::IDCANCEL;
}

} // namespace plyfold
