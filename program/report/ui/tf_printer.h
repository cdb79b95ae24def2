// TF_printer: the report window. It previews one page (the correlation page
// or the sketch page), prints it through Qt's printing support and saves it
// as PDF. The page contents come from report_painter; the window's current
// state comes from data_source when the pages are built.
#pragma once

#include "base/seams.h"
#include "report/ui/report_painter.h"

#include <QDialog>
#include <QPrinter>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QPrintPreviewWidget;
class QPushButton;

namespace pelquor {

// Print with neither report's page in front and none looked at before.
constexpr int text_nothing_to_print = 960;

class TF_printer : public QDialog {
    Q_OBJECT
  public:
    TF_printer(Dialogs& dialogs, QWidget* parent = nullptr);
    ~TF_printer() override;

    // Reads the window's state when the pages are built.
    std::function<ReportData()> data_source;
    // The printer setup dialog; false when cancelled.
    std::function<bool(QPrinter&)> printer_setup;
    // Whether a printer is installed.
    std::function<bool()> printer_installed;
    // Language text n, for the texts this window shows itself.
    std::function<QString(int)> text;
    // Folder the PDF dialog starts in.
    std::function<std::string()> pdf_folder;

    // The opening commands: exactly one page, the correlation page or the sketch page.
    void print_corr();
    void print_map();

    // Builds the pages anew from data_source. Never re-enters itself.
    void CreatePages();
    int page_count() const;
    bool building() const { return building_; }

    // Print button: printer setup, then print and close.
    void bsSkinButtonLabel1Click();
    // Save as PDF: file dialog, then save_pdf.
    void B_pdfClick();
    // Writes the pages as a PDF file (temporary file, then rename). On
    // failure shows an error and returns false; an existing file stays.
    bool save_pdf(const std::string& path);

    // Zoom choices of ZoomComboBox.
    enum Zoom {
        zoom_50,
        zoom_100,
        zoom_150,
        zoom_200,
        zoom_fit_width,
        zoom_fit_height,
        zoom_fit_page
    };
    void set_zoom(int choice);

    QPrintPreviewWidget* preview() const { return preview_; }
    QPrinter& printer() { return printer_; }

  protected:
    bool event(QEvent* e) override;

  private:
    Dialogs& dialogs_;
    QPrinter printer_{QPrinter::HighResolution};
    QPrinter thumb_printer_{QPrinter::ScreenResolution};
    QPrintPreviewWidget* preview_ = nullptr;
    QPrintPreviewWidget* thumbs_ = nullptr; // ThumbnailPreview1
    QCheckBox* cb_corr_ = nullptr;
    QCheckBox* cb_sketch_ = nullptr;
    QCheckBox* cb_fast_ = nullptr;
    QCheckBox* cb_annotation_ = nullptr;
    QCheckBox* cb_direct_ = nullptr;
    QComboBox* zoom_ = nullptr;
    QPushButton* print_ = nullptr;
    QPushButton* close_ = nullptr;
    QPushButton* pdf_ = nullptr;
    ReportData data_;
    bool building_ = false;
    bool printing_ = false;

    // Paints the document; the annotation only on the preview.
    void paint_document(QPrinter* printer, bool on_preview);
    void open_with(bool corr);
    void update_buttons();
    QString t(int n, const char* fallback) const;
};

} // namespace pelquor
