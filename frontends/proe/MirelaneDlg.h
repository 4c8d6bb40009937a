#pragma once
// The dialog of the Pro/ENGINEER front end: the user picks a tessellation quality and presses
// Import; the importer of the newest installed Wildfire generation is started and waited for.
#include <QDialog>

#include <string>
#include <thread>
#include <vector>

class QLabel;
class QSlider;

class CMirelaneDlg : public QDialog
{
    Q_OBJECT

public:
    // arguments: the program's arguments after its name; programFolder: where the importer
    // programs are.
    CMirelaneDlg(std::vector<std::string> arguments, std::string programFolder);
    ~CMirelaneDlg() override;

signals:
    // The program's work is over (the importer has ended, or it could not be chosen or
    // started); the application ends.
    void ended();

private slots:
    void OnSliderMoved(int position);
    void OnImport();

private:
    void ShowMessage(const QString& text);

    std::vector<std::string> m_arguments;
    std::string m_programFolder;
    QSlider* m_slider = nullptr;
    QLabel* m_value = nullptr;
    std::thread m_runner;
};
