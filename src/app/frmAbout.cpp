#include "frmAbout.h"

#include "ChatColours.h"
#include "Credits.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

UrlOpener DesktopUrlOpener()
{
    return [](const QUrl &url) { return QDesktopServices::openUrl(url); };
}

frmAbout::frmAbout(QWidget *parent, UrlOpener openUrl) : QDialog(parent), m_openUrl(std::move(openUrl))
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Ostrand Brainwick"));
    setFixedSize(209, 186);

    const QString texts[kLabelCount] = {
        QStringLiteral("Ostrand Brainwick by the ") + kAuthorHandle,
        QStringLiteral("Alias: ostrand"),
        QStringLiteral("Messenger: ostrand-crew"),
        QStringLiteral("E-mail: crew@brainwick.invalid"),
        kWebAddress,
    };
    // Top edge of each index; the messenger and e-mail lines swap places.
    const int tops[kLabelCount] = {12, 36, 84, 60, 116};

    for (int index = 0; index < kLabelCount; ++index) {
        auto *label = new QLabel(texts[index], this);
        label->setObjectName(QStringLiteral("lblGeneral"));
        label->setProperty("index", index);
        label->setAlignment(Qt::AlignCenter);
        label->setGeometry(4, tops[index], 201, 17);
        label->setCursor(Qt::PointingHandCursor);
        label->installEventFilter(this);
        lblGeneral[index] = label;
    }
    QPalette linkPalette = lblGeneral[4]->palette();
    linkPalette.setColor(QPalette::WindowText, ChatColour::toQColor(ChatColour::kBlue));
    lblGeneral[4]->setPalette(linkPalette);
    QFont linkFont = lblGeneral[4]->font();
    linkFont.setUnderline(true);
    lblGeneral[4]->setFont(linkFont);

    btnOkay = new QPushButton(QStringLiteral("&Okay"), this);
    btnOkay->setObjectName(QStringLiteral("btnOkay"));
    btnOkay->setGeometry(64, 148, 81, 25);
    connect(btnOkay, &QPushButton::clicked, this, &frmAbout::btnOkay_Click);
}

void frmAbout::lblGeneral_Click(int)
{
    // Every line leads to the same place: the product's site.
    if (m_openUrl)
        m_openUrl(QUrl(kWebAddress));
}

void frmAbout::btnOkay_Click()
{
    accept();
}

bool frmAbout::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        const QVariant index = watched->property("index");
        if (index.isValid())
            lblGeneral_Click(index.toInt());
    }
    return QDialog::eventFilter(watched, event);
}

void frmAbout::showEvent(QShowEvent *event)
{
    if (QScreen *shown = screen())
        move(shown->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}
