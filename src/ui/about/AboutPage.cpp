#include "ui/about/AboutPage.h"

#include "settings/SettingsSchema.h"
#include "ui/desktop/ErrorDisplay.h"

#include <QCheckBox>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace {
const QString WebSite = QStringLiteral("https://www.tallyvane.net");
const QString FeedbackMail = QStringLiteral("feedback@tallyvane.net");
const QString PriceServiceSite = QStringLiteral("https://www.cryptocompare.com");

QLabel* LinkLabel(const QString& Text, QWidget* Parent) {
    auto* Label = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(Text.toHtmlEscaped()), Parent);
    Label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    Label->setOpenExternalLinks(false);
    return Label;
}
} // namespace

TAboutPage::TAboutPage(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("AboutPanel"));
    auto* L = new QVBoxLayout(this);
    auto* Icon = new QLabel(this);
    Icon->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(64, 64));
    L->addWidget(Icon);
    AppTitleLbl = new QLabel(this);
    QFont Title = AppTitleLbl->font();
    Title.setPointSizeF(Title.pointSizeF() * 1.6);
    Title.setBold(true);
    AppTitleLbl->setFont(Title);
    L->addWidget(AppTitleLbl);
    L->addWidget(new QLabel(QStringLiteral("Made by the Tallyvane developers"), this));

    const auto Open = [this](const QString& Prefix) {
        return [this, Prefix](const QString& Text) { Q_EMIT OpenRequested(Prefix + Text); };
    };
    auto* Site = LinkLabel(WebSite, this);
    connect(Site, &QLabel::linkActivated, this, Open(QString()));
    L->addWidget(Site);
    auto* Mail = LinkLabel(FeedbackMail, this);
    connect(Mail, &QLabel::linkActivated, this, Open(QStringLiteral("mailto:")));
    L->addWidget(Mail);

    L->addSpacing(12);
    L->addWidget(new QLabel(QStringLiteral("Credits:"), this));
    auto* Prices = LinkLabel(PriceServiceSite, this);
    connect(Prices, &QLabel::linkActivated, this, Open(QString()));
    L->addWidget(Prices);
    auto* Public =
        new QLabel(QStringLiteral("Prices without a key: the market data of Binance and the euro "
                                  "reference rates of the European Central Bank (USDT counted as USD)"),
                   this);
    Public->setWordWrap(true);
    L->addWidget(Public);
    L->addWidget(new QLabel(QStringLiteral("Icons drawn for Tallyvane"), this));

    L->addSpacing(12);
    SecretsLbl = new QLabel(this);
    SecretsLbl->setObjectName(QStringLiteral("SecretsLbl"));
    SecretsLbl->setWordWrap(true);
    L->addWidget(SecretsLbl);
    LogCheck = new QCheckBox(QStringLiteral("Enable logging"), this);
    connect(LogCheck, &QCheckBox::toggled, this, &TAboutPage::LoggingToggled);
    L->addWidget(LogCheck);
    L->addStretch();
}

void TAboutPage::ApplySettings(const TSettings& S) {
    // Checking the box opens a new log file.
    LogCheck->setChecked(S.DoLog);
}

void TAboutPage::StoreSettings(TSettings& S) const {
    S.DoLog = LogCheck->isChecked();
}
