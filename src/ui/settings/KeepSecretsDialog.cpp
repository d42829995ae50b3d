#include "ui/settings/KeepSecretsDialog.h"

#include "settings/SettingsSchema.h"
#include "ui/desktop/ErrorDisplay.h"
#include "util/GeneralHelpers.h"

#include <QMessageBox>
#include <QPushButton>

void OfferToKeepSecretsInConfigFile(QWidget* Parent, const QString& ConfigPath, const TSettings& S,
                                    const TSecretsRefused& Refused) {
    QMessageBox Ask(QMessageBox::Warning, AppTitle,
                    QString::fromUtf8(Refused.what()) +
                        QStringLiteral(".\n\nKeep %1 encrypted in config.xml instead? Whoever can read your "
                                       "files and knows this program can decrypt %1.")
                            .arg(Refused.Entries.size() == 1 ? QStringLiteral("it") : QStringLiteral("them")),
                    QMessageBox::NoButton, Parent);
    QPushButton* Keep = Ask.addButton(QStringLiteral("Keep in config.xml"), QMessageBox::AcceptRole);
    Ask.addButton(QStringLiteral("Do not save it"), QMessageBox::RejectRole);
    Ask.setDefaultButton(Keep);
    Ask.exec();
    if (Ask.clickedButton() == Keep)
        Guarded(Parent, [&] { KeepSecretsInConfigFile(ConfigPath, S, Refused.Entries); });
}
