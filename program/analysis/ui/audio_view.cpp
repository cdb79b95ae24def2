/*
 * Drives the audio part of the group page for one logger slot at a time. level_analysis stops
 * playback and runs the level analysis for a new group folder. display_wave draws the loaded wave
 * samples and the single-recording spectrum into that slot's logger box and fills its memo from
 * the slot's log entry. play_logger and stop share one looping sound effect and the slot number
 * playing_logger_ records, and import_recording copies a chosen file into the group folder before
 * redrawing the slot. Each call into the analysis runs through guarded, so a thrown failure
 * becomes an error box and the drawing is skipped.
 */
#include "analysis/ui/audio_view.h"

#include "analysis/levels.h"
#include "analysis/ui/correlation_context.h"
#include "analysis/ui/plot_painter.h"
#include "base/files.h"
#include "base/ui/qt_colors.h"
#include "groups/ui/group_page.h"
#include "recordings/recording.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSoundEffect>
#include <QUrl>

#include <algorithm>
#include <filesystem>

namespace pelquor {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// The picture of a logger box image: its own size, at least a small plot.
QImage box_image(const QLabel* l) {
    // For example, a label still 100 by 40 pixels gets a 160 by 60 image.
    return QImage(std::max(l->width(), 160), std::max(l->height(), 60), QImage::Format_RGB32);
}

} // namespace

AudioView::AudioView(GroupState& g, CorrelationState& cs, const ColorTable& colors,
                     Dialogs& dialogs, GroupPage& page, std::function<std::string()> group_folder,
                     QObject* parent)
    : QObject(parent), g_(g), cs_(cs), colors_(colors), dialogs_(dialogs), page_(page),
      folder_(std::move(group_folder)) {
    sound_ = new QSoundEffect(this);
    // The block repeats until stop() or until another slot is started.
    sound_->setLoopCount(QSoundEffect::Infinite);
}

void AudioView::level_analysis(const std::string& group_folder) {
    // A new group: whatever was playing belongs to the old one.
    stop();
    guarded(dialogs_, [&] { audio_analysis(cs_, g_, group_folder); });
}

void AudioView::display_wave(int slot) {
    // Slots count from 1, and the slot indexes corr_log directly.
    if (slot < 1 || slot > max_loggers)
        return;
    WaveDisplay shown;
    // Nothing is drawn when the wave display threw (the error box was shown) or reported that no
    // wave was shown.
    if (!guarded(dialogs_, [&] { shown = pelquor::display_wave(cs_, g_, folder_(), slot); }) ||
        !shown.shown)
        return;
    const LoggerBox& box = page_.logger_box(slot);
    const Tcorr_log& log = g_.corr_log_set.corr_log[static_cast<size_t>(slot)];
    box.box->setTitle(QString::number(slot) + ": " + qs(shown.file_name));

    // Time signal: full scale of a sample spans half the height each way.
    QImage time = box_image(box.image);
    time.fill(qcolor(colors_.time_back));
    {
        const int tw = time.width(), th = time.height();
        QPainter p(&time);
        p.setPen(QColor(192, 192, 192));
        const float* w = cs_.wave_samples.data();
        QPolygonF line;
        line.reserve(16385);
        // A sample of 32768 moves the line by th/2, so full scale reaches the top or bottom edge;
        // with th = 60 and a sample of 16384 the point lies at y = 15.
        line << QPointF(1, th / 2 - static_cast<int>(w[0] * th / 65536.0f));
        // Draws 16385 points across the width with integer x steps; indices past the end of the
        // sample buffer repeat its last sample.
        for (int i = 1; i <= 16384; ++i)
            line << QPointF(
                i * tw / 16384,
                static_cast<int>(th / 2 - w[std::min(i, wave_samples_len - 1)] * th / 65536.0f));
        p.drawPolyline(line);
    }
    box.image->setPixmap(QPixmap::fromImage(time));

    // The spectrum of the recording in the single-recording mode.
    QImage spec = box_image(box.simage);
    {
        QPainter p(&spec);
        SpectrumCurves s;
        s.mode = spectrum_single;
        s.spec_a_abs = cs_.spec_a_abs.data();
        // At most 8192 bins, and never more than the spectrum array holds.
        s.bins = std::min<int>(8192, static_cast<int>(cs_.spec_a_abs.size()));
        s.sample_rate = g_.sample_rate;
        paint_spectrum(p, spec.rect(), s, colors_);
    }
    box.simage->setPixmap(QPixmap::fromImage(spec));

    QPalette pal = box.memo->palette();
    pal.setColor(QPalette::Base, qcolor(log.color));
    pal.setColor(QPalette::Text, Qt::white);
    box.memo->setPalette(pal);
    box.memo->setPlainText(
        QString("ESA: %1\nL: %2dB\nF: %3Hz").arg(log.esa).arg(log.level).arg(log.frequency));
}

void AudioView::stop() {
    sound_->stop();
    playing_logger_ = 0;
}

void AudioView::play_logger(int slot) {
    if (slot < 1 || slot > max_loggers)
        return;
    // Pressing the slot that is playing toggles it off.
    if (slot == playing_logger_) {
        stop();
        return;
    }
    const auto& set = g_.corr_log_set;
    const Tcorr_log& log = set.corr_log[static_cast<size_t>(slot)];
    // A lowest block outside 1..max_blocks is pulled into range before the measurement mode maps
    // it to a block number.
    const int block = std::clamp(log.lowest_block, 1, max_blocks);
    const std::string file =
        folder_() + recording_file_name(log.ID, block_number_of(set.meas_mode, block));
    sound_->stop();
    // The slot counts as playing even when its file is missing, so a second press on it stops
    // instead of retrying.
    playing_logger_ = slot;
    if (file_exists(file)) {
        sound_->setSource(QUrl::fromLocalFile(qs(file)));
        sound_->play();
    }
}

void AudioView::import_recording(int slot) {
    if (slot < 1 || slot > max_loggers || g_.group_not_loaded)
        return;
    const std::string folder = folder_();
    const auto chosen = dialogs_.open_file("", folder, "(*.wav)|*.wav");
    if (!chosen || chosen->empty())
        return;
    const std::string name = std::filesystem::path(*chosen).filename().string();
    const std::string target = folder + name;
    std::error_code ec;
    // A file of the group folder chosen for itself stays as it is.
    if (!std::filesystem::equivalent(*chosen, target, ec)) {
        std::string content, error;
        // Either failure leaves its message in error for the box, and the slot's file name stays
        // unchanged.
        if (!read_file(*chosen, content, &error) || !write_file_atomic(target, content, &error)) {
            dialogs_.error(error);
            return;
        }
    }
    // Only the bare file name is stored; it is looked up in the group folder.
    g_.corr_log_set.corr_log[static_cast<size_t>(slot)].file_name = name;
    // The page fields are refreshed from the set before saving and redrawing, so they show the new
    // name.
    page_.corr_log_set2fields();
    if (save_group)
        save_group();
    display_wave(slot);
}

} // namespace pelquor
