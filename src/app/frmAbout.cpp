#include "frmAbout.h"

#include "ChatColours.h"
#include "Credits.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

UrlOpener DesktopUrlOpener()
{
    return [](const QUrl &url) { return QDesktopServices::openUrl(url); };
}

namespace {
// The box as designed: 201 x 17 labels at these tops (in index order; the
// messenger and e-mail lines swap places), an 81 x 25 button under them.
constexpr QSize kDesignedSize(209, 186);
constexpr int kMargin = 4;
constexpr int kLabelHeight = 17;
constexpr int kLabelTops[frmAbout::kLabelCount] = {12, 36, 84, 60, 116};
// Position of each index from the top, for pushing the lines below it down.
constexpr int kLabelRows[frmAbout::kLabelCount] = {0, 1, 3, 2, 4};
constexpr QSize kButtonSize(81, 25);
constexpr int kButtonTop = 148;
} // namespace

frmAbout::frmAbout(QWidget *parent, UrlOpener openUrl) : QDialog(parent), m_openUrl(std::move(openUrl))
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Ostrand Brainwick"));

    const QString texts[kLabelCount] = {
        QStringLiteral("Ostrand Brainwick by the ") + kAuthorHandle,
        QStringLiteral("Alias: ostrand"),
        QStringLiteral("Messenger: ostrand-crew"),
        QStringLiteral("E-mail: crew@brainwick.invalid"),
        kWebAddress,
    };

    for (int index = 0; index < kLabelCount; ++index) {
        auto *label = new QLabel(texts[index], this);
        label->setObjectName(QStringLiteral("lblGeneral"));
        label->setProperty("index", index);
        label->setAlignment(Qt::AlignCenter);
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
    connect(btnOkay, &QPushButton::clicked, this, &frmAbout::btnOkay_Click);

    arrangeControls();
}

// The designed places, unless the system font needs more room: then every
// line gets the height it needs, the lines below move down by as much, and
// the box widens to the longest line, so no text is ever cut off.
void frmAbout::arrangeControls()
{
    int labelHeight = kLabelHeight;
    int widest = kDesignedSize.width() - 2 * kMargin;
    for (const QLabel *label : lblGeneral) {
        const QSize needed = label->sizeHint();
        labelHeight = std::max(labelHeight, needed.height());
        widest = std::max(widest, needed.width());
    }
    const int extra = labelHeight - kLabelHeight;
    const QSize button = btnOkay->sizeHint().expandedTo(kButtonSize);
    const int width = std::max(widest + 2 * kMargin, button.width() + 2 * kMargin);

    for (int index = 0; index < kLabelCount; ++index)
        lblGeneral[index]->setGeometry(kMargin, kLabelTops[index] + kLabelRows[index] * extra, width - 2 * kMargin,
                                       labelHeight);
    const int buttonTop = kButtonTop + kLabelCount * extra;
    btnOkay->setGeometry((width - button.width()) / 2, buttonTop, button.width(), button.height());

    const int bottomMargin = kDesignedSize.height() - kButtonTop - kButtonSize.height();
    setFixedSize(QSize(width, buttonTop + button.height() + bottomMargin).expandedTo(kDesignedSize));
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

void frmAbout::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        arrangeControls();
}

void frmAbout::showEvent(QShowEvent *event)
{
    if (QScreen *shown = screen())
        move(shown->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}
