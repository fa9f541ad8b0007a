/*
 * Shows a user's profile in a small read-only dialog that fills up as the answers arrive one key
 * at a time. The viewer keeps the expected user's name and creates the dialog at the first answer
 * it can place. Closing the dialog discards it, while the name stays for the next one. The name
 * has to be set before the answers come, since they carry only a key and a value.
 */
#include "frmProfile.h"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmProfile::frmProfile(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmProfile"));
    setWindowTitle(QStringLiteral("Profile Lookup"));
    setModal(false);

    const QFont boxFont(QStringLiteral("Arial"));

    txtSex = new QLineEdit(this);
    txtSex->setObjectName(QStringLiteral("txtSex"));
    txtLocation = new QLineEdit(this);
    txtLocation->setObjectName(QStringLiteral("txtLocation"));
    txtDescription = new QPlainTextEdit(this);
    txtDescription->setObjectName(QStringLiteral("txtDescription"));
    for (QWidget *box : {static_cast<QWidget *>(txtSex), static_cast<QWidget *>(txtLocation),
                         static_cast<QWidget *>(txtDescription)})
    {
        box->setFont(boxFont);
        // Set by property name because QWidget, the type the loop works with, has no setReadOnly;
        // both kinds of box have the property.
        box->setProperty("readOnly", true);
    }

    btnOk = new QPushButton(QStringLiteral("&OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &frmProfile::btnOk_Click);

    auto label = [this](const QString &caption, QWidget *buddy) {
        auto *l = new QLabel(caption, this);
        l->setBuddy(buddy);
        return l;
    };

    auto *sexRow = new QHBoxLayout;
    sexRow->addWidget(label(QStringLiteral("Sex:"), txtSex));
    sexRow->addWidget(txtSex, 1);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(btnOk);

    auto *column = new QVBoxLayout(this);
    column->addLayout(sexRow);
    column->addWidget(label(QStringLiteral("Location:"), txtLocation));
    column->addWidget(txtLocation);
    column->addWidget(label(QStringLiteral("Description:"), txtDescription));
    // The stretch gives the description any extra height when the dialog is enlarged.
    column->addWidget(txtDescription, 1);
    column->addLayout(buttonRow);
    resize(320, 300);

    // Whatever closes it (Ok, Escape, the title bar) throws it away, so the
    // next answer starts from empty boxes.
    connect(this, &QDialog::finished, this, &QObject::deleteLater);
}

void frmProfile::setUser(const QString &name)
{
    setWindowTitle(name.isEmpty() ? QStringLiteral("Profile Lookup") : QStringLiteral("Profile Lookup: ") + name);
}

void frmProfile::btnOk_Click()
{
    // Ends in the finished signal, which the deletion and the viewer's reset both hang on; merely
    // hiding the dialog would trigger neither.
    accept();
}

ProfileViewer::ProfileViewer(QObject *parent) : QObject(parent) {}

ProfileViewer::~ProfileViewer()
{
    // Nobody else owns the dialog: it has no parent window.
    delete m_dialog.data();
}

frmProfile *ProfileViewer::ensureDialog()
{
    if (!m_dialog) {
        m_dialog = new frmProfile;
        // Forget it as soon as it closes, not only once the deferred delete
        // has run: an answer in between must fill a fresh dialog.
        connect(m_dialog, &QDialog::finished, this, [this] { m_dialog = nullptr; });
    }
    // Done at every answer, so a dialog still open from an earlier lookup takes the new name too.
    m_dialog->setUser(m_user);
    return m_dialog;
}

void ProfileViewer::expect(const QString &name)
{
    m_user = name;
}

// Keys must match exactly, and others, such as "Profile\Age", are dropped without creating a
// dialog. Sex and location fill it unseen; the description, even an empty one, brings it to the
// front.
void ProfileViewer::ProfileData(const QString &key, const QString &value)
{
    if (key == QLatin1String("Profile\\Sex")) {
        ensureDialog()->txtSex->setText(value);
    } else if (key == QLatin1String("Profile\\Location")) {
        ensureDialog()->txtLocation->setText(value);
    } else if (key == QLatin1String("Profile\\Description")) {
        frmProfile *d = ensureDialog();
        d->txtDescription->setPlainText(value);
        d->show();
        d->raise();
        d->activateWindow();
    }
}
