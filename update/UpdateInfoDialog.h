#pragma once
// Announces a newer release and offers its web page.
#include <QDialog>
#include <iosfwd>
#include <string>

namespace update
{

class UpdateInfoDialog : public QDialog
{
    Q_OBJECT

public:
    // err receives the note about a URL that is not a web page (standard error unless set).
    explicit UpdateInfoDialog(const std::string& buyUpgradeUrl, std::ostream* err = nullptr,
                              QWidget* parent = nullptr);

public slots:
    void cancel();
    void visit_webpage();

private:
    std::string m_buyUpgradeUrl;
    std::ostream* m_err;
};

} // namespace update
