#pragma once
#include "UrlOpener.h"

#include <QDialog>

class QLabel;
class QPushButton;

// The About box: the product and its version, its copyright and license
// (as the package's copyright file states them), where the readme is, and
// the web address config.ini names; a click on any line opens that address.
class frmAbout : public QDialog
{
    Q_OBJECT
public:
    // `readmePath`: the readme the Help menu opens; without it the box says
    // only that it is in the program folder.
    // `webAddress`: [About] Website of config.ini; without one the box
    // shows no link and its lines open nothing.
    explicit frmAbout(QWidget *parent = nullptr, UrlOpener openUrl = DesktopUrlOpener(),
                      const QString &readmePath = {}, const QString &webAddress = {});

    static constexpr int kLabelCount = 5;
    // Indexes: 0 product and version, 1 copyright, 2 readme, 3 license,
    // 4 web address.
    // Shown top to bottom as 0, 1, 3, 2, 4. All five have the object name
    // "lblGeneral" and their index in the property "index".
    QLabel *lblGeneral[kLabelCount] = {};
    QPushButton *btnOkay = nullptr;

    void lblGeneral_Click(int Index);
    void btnOkay_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void arrangeControls();

    UrlOpener m_openUrl;
    QString m_webAddress;
};
