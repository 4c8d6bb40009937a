/*
 * Lets the user pick a tessellation quality, then runs the importer that matches the installed
 * Pro/ENGINEER generation and reports when all is over. The constructor ties the slider to its
 * label and the buttons to import or reject. An import settles the generation first, then builds
 * the argument list, hides the dialog and starts the child process. A thread held by the dialog
 * waits for that process, so the event loop keeps running, and the ended signal is raised back on
 * the dialog's own thread.
 */
#include "frontends/proe/MirelaneDlg.h"

#include "frontends/proe/ImporterLaunch.h"
#include "platform/ostrevan/Ostrevan.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cstdlib>
#include <cstring>

namespace
{

constexpr int kSliderMinimum = 1;
constexpr int kSliderMaximum = 100;
constexpr int kSliderStart = 50;
// Command-line arguments needed before an import can start; those beyond the third are not passed
// on.
constexpr std::size_t kImporterArguments = 3;
constexpr int kNoProeInstalled = 0;
constexpr int kOnlyOlderReleases = 1;
constexpr const char* kGenerationVariable = "TARVIX_PROE_VER";

const char* const kNoInstallation =
    "A valid Pro/ENGINEER installation can't be found. \n Please make sure that Pro/ENGINEER "
    "is installed,\n and consult the user manual for further instructions";
const char* const kTooOld = "Only Pro/ENGINEER Wildfire 2.0 and later is supported. \n Please "
                            "upgrade your Pro/ENGINEER installation, \n or consult the user "
                            "manual for further instructions";

} // namespace

CMirelaneDlg::CMirelaneDlg(std::vector<std::string> arguments, std::string programFolder)
    : m_arguments(std::move(arguments)), m_programFolder(std::move(programFolder))
{
    setWindowTitle(QStringLiteral("Importing Pro/ENGINEER"));

    auto* quality = new QGroupBox(QStringLiteral("Tessellation quality"));
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setRange(kSliderMinimum, kSliderMaximum);
    m_slider->setValue(kSliderStart);
    m_value = new QLabel(QString::fromStdString(mirelane::SliderLabel(kSliderStart)));
    m_value->setObjectName(QStringLiteral("qualityValue"));
    auto* qualityRow = new QHBoxLayout(quality);
    qualityRow->addWidget(new QLabel(QStringLiteral("Fine")));
    qualityRow->addWidget(m_slider, 1);
    qualityRow->addWidget(new QLabel(QStringLiteral("Coarse")));
    qualityRow->addWidget(m_value);

    auto* import = new QPushButton(QStringLiteral("&Import"));
    import->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(import);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(quality);
    layout->addLayout(buttons);
    resize(390, sizeHint().height());

    // Connected after the starting value is set, so that value raises no call here: the label got
    // its first text when it was made.
    connect(m_slider, &QSlider::valueChanged, this, &CMirelaneDlg::OnSliderMoved);
    connect(import, &QPushButton::clicked, this, &CMirelaneDlg::OnImport);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

CMirelaneDlg::~CMirelaneDlg()
{
    // A std::thread destroyed while joinable terminates the program, and this one still uses the
    // dialog. The join blocks until the importer has ended; without an import there is nothing to
    // join.
    if (m_runner.joinable())
        m_runner.join();
}

void CMirelaneDlg::OnSliderMoved(int position)
{
    m_value->setText(QString::fromStdString(mirelane::SliderLabel(position)));
}

void CMirelaneDlg::OnImport()
{
    int generation = 0;
    // When set, the variable decides alone: the installation is not queried and neither warning
    // can appear. A text such as "3" leads to the program "Quillon3".
    if (const char* chosen = std::getenv(kGenerationVariable))
        generation = mirelane::GenerationFromText(chosen);
    else
    {
        generation = QuorinGetLatestProeVersion();
        if (generation == kNoProeInstalled || generation == kOnlyOlderReleases)
        {
            ShowMessage(
                QString::fromUtf8(generation == kNoProeInstalled ? kNoInstallation : kTooOld));
            emit ended();
            return;
        }
    }
    if (m_arguments.size() < kImporterArguments)
        return;

    // The importer reads the model from its second and the output from its third argument; the
    // first is passed on as it came.
    const mirelane::TessellationValues values = mirelane::TessellationFromSlider(m_slider->value());
    std::vector<std::string> arguments(m_arguments.begin(),
                                       m_arguments.begin() + kImporterArguments);
    // The slider at 50 gives "0.500000" and then "0.510000" (1 - 0.5 + 0.01), as the fourth and
    // fifth arguments.
    arguments.push_back(values.chordFactor);
    arguments.push_back(values.angleControl);

    hide();
    // Only the importer beside this program: one found through the working folder or the
    // search path could be anybody's.
    const std::string importer = mirelane::ImporterPath(m_programFolder, generation);
    const auto started = mirelane::StartImporter(importer, arguments);
    if (const auto* failure = std::get_if<mirelane::StartError>(&started))
    {
        ShowMessage(QStringLiteral("cannot start \"%1\": %2")
                        .arg(QString::fromStdString(importer),
                             QString::fromUtf8(std::strerror(failure->error))));
        emit ended();
        return;
    }
    const pid_t process = std::get<pid_t>(started);
    // The process ID is captured by value because the local is gone once this method returns. The
    // dialog is hidden by now, so no second click can assign over a running thread.
    m_runner = std::thread(
        [this, process]
        {
            mirelane::WaitForExit(process);
            // Queued, so the signal is emitted by the dialog's thread and not by this one.
            QMetaObject::invokeMethod(this, &CMirelaneDlg::ended, Qt::QueuedConnection);
        });
}

void CMirelaneDlg::ShowMessage(const QString& text)
{
    // A hidden dialog is not used as parent: after a failed start the message stands as a window
    // of its own.
    QMessageBox::warning(isVisible() ? this : nullptr, QStringLiteral("Mirelane"), text);
}
