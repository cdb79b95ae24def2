/*
 * Previews, prints and saves as PDF the report's correlation page, sketch page or both, painted by
 * paint_document. The pages are built in CreatePages: it copies the window's state from
 * data_source into data_, and the two preview widgets then repaint from that copy through their
 * paintRequested signals. printing_ and building_ keep a rebuild, a print and a PDF save from
 * overlapping; update_buttons disables Print and Save as PDF while either is set. Printing either
 * repaints through the main preview or, with the hidden Regenerate box checked, paints straight
 * onto the printer.
 */
#include "report/ui/tf_printer.h"

#include "base/ui/tags.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

namespace pelquor {

namespace {
constexpr const char* app_name = "TrevoPelquor";

// Both printers get the same A4 portrait layout with 5 mm margins, so the thumbnails match the
// main preview; save_pdf copies printer_'s layout for the PDF.
void apply_a4(QPrinter& p) {
    p.setPageSize(QPageSize(QPageSize::A4));
    p.setPageOrientation(QPageLayout::Portrait);
    p.setPageMargins(QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter);
}
} // namespace

TF_printer::TF_printer(Dialogs& dialogs, QWidget* parent) : QDialog(parent), dialogs_(dialogs) {
    setObjectName("F_printer");
    setWindowTitle(app_name);
    resize(1000, 760);
    apply_a4(printer_);
    apply_a4(thumb_printer_);

    // These defaults are plain members, so the owner can replace them before use; update_buttons
    // and the Print click call them only when set.
    printer_setup = [this](QPrinter& p) {
        QPrintDialog d(&p, this);
        return d.exec() == QDialog::Accepted;
    };
    printer_installed = [] { return !QPrinterInfo::availablePrinterNames().isEmpty(); };

    auto* bar = new QHBoxLayout;
    print_ = new QPushButton("Print", this);
    print_->setObjectName("bsSkinButtonLabel1");
    set_tag(print_, 4);
    pdf_ = new QPushButton("Save as PDF", this);
    pdf_->setObjectName("B_pdf");
    set_tag(pdf_, 680);
    close_ = new QPushButton("Close", this);
    close_->setObjectName("bsSkinButtonLabel2");
    set_tag(close_, 57);
    zoom_ = new QComboBox(this);
    zoom_->setObjectName("ZoomComboBox");
    zoom_->addItems({"50 %", "100 %", "150 %", "200 %", "Fit width", "Fit height", "Fit page"});
    cb_corr_ = new QCheckBox("korrelation", this);
    cb_corr_->setObjectName("CB_corr");
    set_tag(cb_corr_, 14);
    cb_sketch_ = new QCheckBox("skizze", this);
    cb_sketch_->setObjectName("CB_sketch");
    set_tag(cb_sketch_, 43);
    cb_fast_ = new QCheckBox("Fast Print", this);
    cb_fast_->setObjectName("FastPrintCheckBox");
    cb_fast_->setChecked(true);
    cb_fast_->hide();
    // Hidden but checked, so the preview shows the dotted page bounds from paint_document's
    // annotate step.
    cb_annotation_ = new QCheckBox("boundary", this);
    cb_annotation_->setObjectName("AnnotationCheckBox");
    cb_annotation_->setChecked(true);
    cb_annotation_->hide();
    // Hidden and unchecked, so Print goes through the preview's own print unless this is checked.
    cb_direct_ = new QCheckBox("Regenerate", this);
    cb_direct_->setObjectName("DirectPrintCheckBox");
    cb_direct_->hide();
    for (QWidget* wdg :
         std::initializer_list<QWidget*>{print_, pdf_, close_, zoom_, cb_corr_, cb_sketch_})
        bar->addWidget(wdg);
    bar->addStretch(1);

    preview_ = new QPrintPreviewWidget(&printer_, this);
    preview_->setObjectName("PrintPreview");
    thumbs_ = new QPrintPreviewWidget(&thumb_printer_, this);
    thumbs_->setObjectName("ThumbnailPreview1");
    thumbs_->setFixedWidth(170);
    thumbs_->setViewMode(QPrintPreviewWidget::AllPagesView);
    thumbs_->setZoomMode(QPrintPreviewWidget::FitToWidth);

    auto* body = new QHBoxLayout;
    body->addWidget(thumbs_);
    body->addWidget(preview_, 1);
    auto* main = new QVBoxLayout(this);
    main->addLayout(bar);
    main->addLayout(body, 1);

    // preview_->print() repaints through this signal while printing_ is set, so a print gets no
    // annotation and updates the page count in the title; the thumbnails are always treated as a
    // preview.
    connect(preview_, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter* p) { paint_document(p, !printing_); });
    connect(thumbs_, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter* p) { paint_document(p, true); });
    connect(print_, &QPushButton::clicked, this, &TF_printer::bsSkinButtonLabel1Click);
    connect(pdf_, &QPushButton::clicked, this, &TF_printer::B_pdfClick);
    connect(close_, &QPushButton::clicked, this, &QDialog::close);
    connect(zoom_, &QComboBox::activated, this, &TF_printer::set_zoom);
    connect(cb_corr_, &QCheckBox::clicked, this, &TF_printer::CreatePages);
    connect(cb_sketch_, &QCheckBox::clicked, this, &TF_printer::CreatePages);

    // Only the starting choice: CreatePages switches to Fit page whenever pages are rebuilt.
    zoom_->setCurrentIndex(zoom_100);
    update_buttons();
}

TF_printer::~TF_printer() = default;

// Language text n, or the fallback when text is unset or gives an empty string.
QString TF_printer::t(int n, const char* fallback) const {
    QString s = text ? text(n) : QString();
    return s.isEmpty() ? QString(fallback) : s;
}

// Leaves exactly one of the two pages checked and hides both boxes, so the window shows only the
// page that was asked for.
void TF_printer::open_with(bool corr) {
    // The fit choices in the window's language; the percentages are numbers.
    const char* fit[] = {"Fit width", "Fit height", "Fit page"};
    for (int i = 0; i < 3; ++i)
        zoom_->setItemText(4 + i, t(994 + i, fit[i]));
    cb_corr_->setChecked(corr);
    cb_sketch_->setChecked(!corr);
    cb_corr_->hide();
    cb_sketch_->hide();
    show();
    raise();
    activateWindow();
    CreatePages();
}

void TF_printer::print_corr() {
    open_with(true);
}

void TF_printer::print_map() {
    open_with(false);
}

// Each time the window becomes active the pages are rebuilt, so they follow changes made in the
// main window meanwhile; CreatePages ignores the call during a build or a print.
bool TF_printer::event(QEvent* e) {
    const bool r = QDialog::event(e);
    if (e->type() == QEvent::WindowActivate)
        CreatePages();
    return r;
}

// The flag is raised before the previews update: their repaint can activate or repaint the window,
// and the guard keeps that from starting a second build.
void TF_printer::CreatePages() {
    if (building_ || printing_)
        return;
    building_ = true;
    update_buttons();
    setWindowTitle(app_name);
    data_ = data_source ? data_source() : ReportData{};
    zoom_->setCurrentIndex(zoom_fit_page);
    preview_->setZoomMode(QPrintPreviewWidget::FitInView);
    preview_->updatePreview();
    thumbs_->updatePreview();
    building_ = false;
    update_buttons();
}

int TF_printer::page_count() const {
    return preview_->pageCount();
}

void TF_printer::update_buttons() {
    const bool idle = !building_ && !printing_;
    const bool pages = preview_ && preview_->pageCount() > 0;
    // Print also needs an installed printer, and stays disabled when printer_installed is unset.
    print_->setEnabled(idle && pages && printer_installed && printer_installed());
    pdf_->setEnabled(idle && pages);
}

void TF_printer::set_zoom(int choice) {
    zoom_->setCurrentIndex(choice);
    switch (choice) {
    case zoom_50:
    case zoom_100:
    case zoom_150:
    case zoom_200:
        preview_->setZoomMode(QPrintPreviewWidget::CustomZoom);
        // The four percentages are the first four indices: 0 gives 0.5, 1 gives 1.0, 2 gives 1.5
        // and 3 gives 2.0.
        preview_->setZoomFactor(0.5 * (choice + 1));
        break;
    case zoom_fit_width:
        preview_->fitToWidth();
        break;
    case zoom_fit_height: {
        // The page's height fills the view's height.
        const QSizeF page = printer_.pageLayout().fullRectPoints().size();
        const double dpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
        const double page_px = page.height() / 72.0 * dpi;
        preview_->setZoomMode(QPrintPreviewWidget::CustomZoom);
        if (page_px > 0)
            preview_->setZoomFactor(std::max(0.05, (preview_->height() - 20) / page_px));
        break;
    }
    default:
        preview_->fitInView();
        break;
    }
}

// Paints every checked page onto any QPrinter, whether a preview's, the real printer or the PDF;
// if the painter cannot begin, nothing is drawn.
void TF_printer::paint_document(QPrinter* printer, bool on_preview) {
    QPainter p;
    if (!p.begin(printer))
        return;
    const QPageLayout layout = printer->pageLayout();
    const QRectF paint_mm = layout.paintRect(QPageLayout::Millimeter);
    const QRect paint_px = layout.paintRectPixels(printer->resolution());
    // The device rectangle starts at 0,0 because the painter's origin is already the top left of
    // the paintable area, inside the margins.
    const QRect device(0, 0, paint_px.width(), paint_px.height());
    const int total = (cb_corr_->isChecked() ? 1 : 0) + (cb_sketch_->isChecked() ? 1 : 0);
    int page = 0;

    // resetTransform clears the previous page's mapping, since set_tenths_of_mm builds its mapping
    // on top of the current transform.
    auto begin_page = [&]() -> PageRect {
        ++page;
        if (!on_preview)
            setWindowTitle(QString::asprintf("%s  %d / %d ...", app_name, page, total));
        p.resetTransform();
        return set_tenths_of_mm(p, device, paint_mm.size());
    };
    // Dotted silver lines along the page bounds, across the whole paper.
    auto annotate = [&](const PageRect& b) {
        if (!on_preview || !cb_annotation_->isChecked())
            return;
        const QRectF full = layout.fullRect(QPageLayout::Millimeter);
        // Paper edges are given relative to the paintable area, in tenths of a millimetre: with 5
        // mm margins x0 is -50 and x1 is -50 + 2100 = 2050 on A4.
        const int32_t x0 = static_cast<int32_t>((full.left() - paint_mm.left()) * 10);
        const int32_t y0 = static_cast<int32_t>((full.top() - paint_mm.top()) * 10);
        const int32_t x1 = x0 + static_cast<int32_t>(full.width() * 10);
        const int32_t y1 = y0 + static_cast<int32_t>(full.height() * 10);
        QPen pen(QColor(192, 192, 192));
        pen.setStyle(Qt::DotLine);
        pen.setWidth(2);
        p.setPen(pen);
        p.drawLine(x0, b.top, x1, b.top);
        p.drawLine(x0, b.bottom - 1, x1, b.bottom - 1);
        p.drawLine(b.left, y0, b.left, y1);
        p.drawLine(b.right - 1, y0, b.right - 1, y1);
    };

    if (cb_corr_->isChecked()) {
        const PageRect b = begin_page();
        pelquor::print_corr(p, b, data_);
        annotate(b);
    }
    if (cb_sketch_->isChecked()) {
        // A new sheet is started only when the correlation page came first, so a single page never
        // leaves a blank sheet in front.
        if (page > 0)
            printer->newPage();
        const PageRect b = begin_page();
        pelquor::print_sketch(p, b, data_);
        annotate(b);
    }
    p.end();
}

void TF_printer::bsSkinButtonLabel1Click() {
    if (building_ || printing_ || page_count() == 0)
        return;
    // printer_setup may change printer_ (the printer, copies, layout); a cancel returns before any
    // state changes.
    if (!printer_setup || !printer_setup(printer_))
        return; // cancelled: nothing printed, the window stays
    printing_ = true;
    update_buttons();
    setWindowTitle(QApplication::applicationName() + " - Preparing to print...");
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (cb_direct_->isChecked()) {
        // Regenerate reads the window state again before painting; without data_source the last
        // copy is printed.
        data_ = data_source ? data_source() : data_;
        paint_document(&printer_, false);
    } else {
        preview_->print();
    }
    QApplication::restoreOverrideCursor();
    setWindowTitle(QApplication::applicationName());
    printing_ = false;
    update_buttons();
    // The window closes after every print, whichever path was taken.
    close();
}

void TF_printer::B_pdfClick() {
    if (building_ || printing_ || page_count() == 0)
        return;
    const std::string folder = pdf_folder ? pdf_folder() : std::string();
    // The folder string is joined as it is, so it must end with a separator for the file to land
    // inside it.
    const std::string initial = folder + (cb_sketch_->isChecked() ? "sketch.pdf" : "report.pdf");
    auto f = dialogs_.save_file(t(680, "Save as PDF").toStdString(), initial,
                                t(681, "PDF documents").toStdString() + "|*.pdf");
    if (!f || f->empty())
        return;
    std::string path = *f;
    // Adds .pdf unless the name already ends with it in any case: report becomes report.pdf, and
    // a.PDF stays.
    if (QFileInfo(QString::fromStdString(path)).suffix().compare("pdf", Qt::CaseInsensitive) != 0)
        path += ".pdf";
    save_pdf(path);
}

bool TF_printer::save_pdf(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    // For example, /data/report.pdf is written first as /data/.report.pdf.part, so a failed paint
    // never overwrites an existing file.
    const fs::path tmp = target.parent_path() / ("." + target.filename().string() + ".part");
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setPageLayout(printer_.pageLayout());
    pdf.setCreator(app_name);
    pdf.setDocName(QString::fromStdString(target.stem().string()));
    pdf.setOutputFileName(QString::fromStdString(tmp.string()));
    // Keeps a window activation during painting from rebuilding the pages; paint_document sets the
    // title per page, so it is restored afterwards.
    printing_ = true;
    paint_document(&pdf, false);
    printing_ = false;
    setWindowTitle(app_name);
    std::error_code ec;
    // With the error_code overload, file_size reports a failure through ec rather than by
    // throwing, so the !ec check is needed for the size test to count.
    const bool written = fs::exists(tmp, ec) && fs::file_size(tmp, ec) > 0 && !ec;
    if (written)
        fs::rename(tmp, target, ec);
    // A failed rename also lands here; the leftover temporary file is removed and the target path
    // is reported.
    if (!written || ec) {
        fs::remove(tmp, ec);
        dialogs_.error(t(682, "The PDF file could not be written:").toStdString() + " " + path);
        return false;
    }
    return true;
}

} // namespace pelquor
