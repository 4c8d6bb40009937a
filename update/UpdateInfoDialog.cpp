#include "update/UpdateInfoDialog.h"

#include "update/PrintableText.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <iostream>

namespace update
{

UpdateInfoDialog::UpdateInfoDialog(const std::string& buyUpgradeUrl, std::ostream* err,
                                   QWidget* parent)
    : QDialog(parent), m_buyUpgradeUrl(buyUpgradeUrl), m_err(err != nullptr ? err : &std::cerr)
{
    setWindowTitle("Velmorant Update Information");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("A new version of Velmorant is available"));
    layout->addStretch();
    auto* buttons = new QHBoxLayout;
    auto* cancelButton = new QPushButton("&Cancel");
    auto* visitButton = new QPushButton("&Visit webpage");
    buttons->addWidget(cancelButton);
    buttons->addStretch();
    buttons->addWidget(visitButton);
    layout->addLayout(buttons);
    connect(cancelButton, &QPushButton::clicked, this, &UpdateInfoDialog::cancel);
    connect(visitButton, &QPushButton::clicked, this, &UpdateInfoDialog::visit_webpage);
}

void UpdateInfoDialog::cancel()
{
    close();
}

void UpdateInfoDialog::visit_webpage()
{
    // The URL comes from the server: only web pages go to the desktop, which would open a
    // file: URL (or any other scheme it knows) with whatever program it has for it.
    const QUrl url(QString::fromStdString(m_buyUpgradeUrl), QUrl::StrictMode);
    if (url.isValid() && (url.scheme() == "http" || url.scheme() == "https") &&
        !url.host().isEmpty())
        QDesktopServices::openUrl(url);
    else
        *m_err << "Not a web page: " << PrintableText(m_buyUpgradeUrl) << std::endl;
    close();
}

} // namespace update
