#include "proe/common/RenderDlg.h"

#include "support/NumberText.h"
#include "ui_RenderDlg.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kUpdateIntervalMs = 200;
// What the text counts as when it holds no number, and the finest quality it can ask for.
constexpr double kDefaultQuality = 0.5;
constexpr double kFinestTypedQuality = 0.01;

// The quality of a slider position: coarse positions in steps of 0.01, finer ones in ever
// smaller steps.
double QualityOfSlider(int v)
{
    if (v >= 99)
        return 0.99;
    if (v >= 50)
        return v / 100.0;
    if (v >= 20)
        return v / 500.0;
    if (v >= 10)
        return v / 1000.0;
    return v / 2000.0;
}
} // namespace

RenderDlg::RenderDlg(int* upAxis, double* tessellation, int* cancelled, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::RenderDlgClass>()), m_upAxis(upAxis),
      m_tessellation(tessellation), m_cancelled(cancelled)
{
    ui->setupUi(this);
}

RenderDlg::~RenderDlg() = default;

void RenderDlg::setUpdateCallback(UpdateCallback callback)
{
    m_updateCallback = callback;
    if (!m_timer)
    {
        m_timer = new QTimer(this);
        connect(m_timer, &QTimer::timeout, this, &RenderDlg::update);
    }
    m_timer->start(kUpdateIntervalMs);
}

void RenderDlg::StoreChoices()
{
    const QRadioButton* const axes[] = {ui->pX_radioButton, ui->mX_radioButton, ui->pY_radioButton,
                                        ui->mY_radioButton, ui->pZ_radioButton, ui->mZ_radioButton};
    for (int i = 0; i < 6; ++i)
        if (axes[i]->isChecked())
            m_ownUpAxis = i + 1;
    *m_upAxis = m_ownUpAxis;
    *m_tessellation = QualityOfSlider(ui->horizontalSlider->value());
}

void RenderDlg::on_Render_pushButton_clicked()
{
    StoreChoices();
    *m_cancelled = 0;
    if (m_timer)
        m_timer->stop();
    done(1);
}

void RenderDlg::on_Cancel_pushButton_clicked()
{
    *m_cancelled = 1;
    if (m_timer)
        m_timer->stop();
    done(0);
}

void RenderDlg::on_pushButton_clicked()
{
    StoreChoices();
    *m_cancelled = 0;
    hide();
    done(1);
}

void RenderDlg::on_horizontalSlider_valueChanged(int value)
{
    if (m_fromText)
        return;
    m_fromSlider = true;
    // "%4.2f" of the single-precision value; QString::number never uses the locale's comma.
    ui->tess_val_label->setText(
        QString::number(static_cast<double>(static_cast<float>(value) / 100.0f), 'f', 2));
    m_fromSlider = false;
}

void RenderDlg::on_tess_val_label_textChanged(const QString& text)
{
    if (m_fromSlider)
        return;
    const auto parsed = support::parse_double(text.toStdString());
    double quality = parsed && std::isfinite(*parsed) ? *parsed : kDefaultQuality;
    quality = std::max(quality, kFinestTypedQuality);
    // Clamped while still a double: a huge number converted to int is undefined.
    const double position =
        std::min(quality * 100.0, static_cast<double>(ui->horizontalSlider->maximum()));
    m_fromText = true;
    ui->horizontalSlider->setValue(static_cast<int>(position));
    m_fromText = false;
}

void RenderDlg::update()
{
    if (m_updateCallback)
        m_updateCallback();
}
