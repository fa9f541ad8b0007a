/*
 * Builds a dialog that shows one text file, read whole while the constructor runs, so a later
 * change to the file does not appear in an open window. The path stands above the text, where it
 * can be selected for copying. The dialog is the parent of its widgets and deletes them.
 */
#include "frmReadme.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmReadme::frmReadme(const QString &path, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmReadme"));
    setWindowTitle(QStringLiteral("Readme"));
    setWindowFlag(Qt::WindowMinMaxButtonsHint);

    lblPath = new QLabel(QDir::toNativeSeparators(path), this);
    lblPath->setObjectName(QStringLiteral("lblPath"));
    lblPath->setTextFormat(Qt::PlainText);
    lblPath->setTextInteractionFlags(Qt::TextSelectableByMouse);

    txtReadme = new QPlainTextEdit(this);
    txtReadme->setObjectName(QStringLiteral("txtReadme"));
    txtReadme->setReadOnly(true);
    // The readme is laid out in columns with spaces, for a fixed-width font.
    txtReadme->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    txtReadme->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFile file(path);
    // A file that does not open still gives a window, with the reason in place of the text.
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        txtReadme->setPlainText(QString::fromUtf8(file.readAll()));
    else
        txtReadme->setPlainText(QStringLiteral("readme.txt could not be read: ") + file.errorString());

    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);

    auto *column = new QVBoxLayout(this);
    column->addWidget(lblPath);
    column->addWidget(txtReadme, 1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(btnClose);
    column->addLayout(row);

    // Measured in the fixed-width font set above: at 8 pixels a character, 80 * 8 + 60 gives a
    // width of 700.
    const int columns = txtReadme->fontMetrics().horizontalAdvance(QString(80, QLatin1Char('M')));
    resize(columns + 60, 560);
}
