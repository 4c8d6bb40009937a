#pragma once
// Asks, before the plug-in exports the model on screen, for the model's up axis and the
// tessellation quality, and writes the answers into three values of the caller: the up axis
// (1..6 for +X, -X, +Y, -Y, +Z, -Z), the quality and whether the user cancelled.
#include <QDialog>
#include <QString>

#include <memory>

class QTimer;
namespace Ui
{
class RenderDlgClass;
}

class RenderDlg : public QDialog
{
    Q_OBJECT

public:
    typedef void (*UpdateCallback)();

    // Writes none of the caller's values; the form starts at +Y and quality 0.5.
    RenderDlg(int* upAxis, double* tessellation, int* cancelled, QWidget* parent = nullptr);
    ~RenderDlg() override;

    // Calls the callback every 200 ms while the dialog is up (the host keeps its own window
    // drawn while this modal dialog holds the event loop).
    void setUpdateCallback(UpdateCallback callback);

    // Render without stopping the update timer. No button of the form is named "pushButton",
    // so this is a plain method: as a slot it would only draw a warning from the by-name
    // connection.
    void on_pushButton_clicked();

public slots:
    void on_tess_val_label_textChanged(const QString& text);
    void on_Cancel_pushButton_clicked();
    void on_Render_pushButton_clicked();
    void on_horizontalSlider_valueChanged(int value);
    // Calls the update callback.
    void update();

private:
    // The checked up axis and the slider's quality into the caller's values.
    void StoreChoices();

    std::unique_ptr<Ui::RenderDlgClass> ui;
    int* m_upAxis;
    double* m_tessellation;
    int* m_cancelled;
    int m_ownUpAxis = 1;
    QTimer* m_timer = nullptr;
    UpdateCallback m_updateCallback = nullptr;
    // Which side is writing the other: the slider its text, or the text its slider.
    bool m_fromSlider = false;
    bool m_fromText = false;
};
