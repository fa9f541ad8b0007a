#include "frmAbout.h"

#include "ChatColours.h"
#include "Credits.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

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
// What a title bar takes beside its caption: the icon and the buttons of
// the usual window managers.
constexpr int kTitleBarExtra = 110;

// A field of the package's copyright file (built in): its first line, and
// the indented lines that go on with it.
struct CopyrightField
{
    QString value;
    QString more;
};

CopyrightField copyrightField(const QString &name)
{
    QFile file(QStringLiteral(":/about/copyright"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    CopyrightField field;
    bool inField = false;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (inField && line.startsWith(QLatin1Char(' '))) {
            field.more += (field.more.isEmpty() ? QString() : QStringLiteral(" ")) + line.trimmed();
            continue;
        }
        if (inField)
            break;
        if (line.startsWith(name + QLatin1Char(':'))) {
            field.value = line.mid(name.size() + 1).trimmed();
            inField = true;
        }
    }
    return field;
}
} // namespace

frmAbout::frmAbout(QWidget *parent, UrlOpener openUrl, const QString &readmePath, const QString &webAddress)
    : QDialog(parent), m_openUrl(std::move(openUrl)), m_webAddress(webAddress.trimmed())
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Ostrand Brainwick"));

    const CopyrightField copyright = copyrightField(QStringLiteral("Copyright"));
    const CopyrightField license = copyrightField(QStringLiteral("License"));
    const QString texts[kLabelCount] = {
        QStringLiteral("Ostrand Brainwick ") + QStringLiteral(BRAINWICK_VERSION),
        QStringLiteral("Copyright ") + copyright.value,
        readmePath.isEmpty() ? QStringLiteral("Readme: readme.txt in the program folder")
                             : QStringLiteral("Readme: ") + QDir::toNativeSeparators(readmePath),
        QStringLiteral("License: ") + license.value
            + (license.more.startsWith(QLatin1String("All rights reserved")) ? QStringLiteral(", all rights reserved")
                                                                              : QString()),
        m_webAddress,
    };

    for (int index = 0; index < kLabelCount; ++index) {
        auto *label = new QLabel(texts[index], this);
        label->setObjectName(QStringLiteral("lblGeneral"));
        label->setProperty("index", index);
        label->setAlignment(Qt::AlignCenter);
        if (!m_webAddress.isEmpty())
            label->setCursor(Qt::PointingHandCursor);
        label->installEventFilter(this);
        lblGeneral[index] = label;
    }
    // The license's whole text, for whoever wants more than its name.
    lblGeneral[3]->setToolTip(license.more);
    lblGeneral[2]->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette linkPalette = lblGeneral[4]->palette();
    linkPalette.setColor(QPalette::WindowText, ChatColour::toQColor(ChatColour::kBlue));
    lblGeneral[4]->setPalette(linkPalette);
    QFont linkFont = lblGeneral[4]->font();
    linkFont.setUnderline(true);
    lblGeneral[4]->setFont(linkFont);
    // A link that leads nowhere is worse than none.
    lblGeneral[4]->setVisible(!m_webAddress.isEmpty());

    btnOkay = new QPushButton(QStringLiteral("&OK"), this);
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
    // The caption whole in the title bar, which draws in the system's font.
    widest = std::max(widest, QFontMetrics(QApplication::font()).horizontalAdvance(windowTitle()) + kTitleBarExtra
                                  - 2 * kMargin);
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
    if (m_openUrl && !m_webAddress.isEmpty())
        m_openUrl(QUrl(m_webAddress));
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
