#pragma once

#include <QString>

class QWidget;
class TSecretsRefused;
struct TSettings;

// The keyring refused to store some secrets: asks whether to keep them encrypted in the configuration
// file ConfigPath instead, and does so when the user agrees. Every other setting is written already.
void OfferToKeepSecretsInConfigFile(QWidget* Parent, const QString& ConfigPath, const TSettings& S,
                                    const TSecretsRefused& Refused);
