/*
 * Edits sound compression settings in a modal dialog. Tables of formats and rates fill two of the
 * combo boxes, and each entry keeps its raw value as item data. setSettings() picks entries by
 * that data and settings() reads it back, so titles and number formats don't affect the result.
 * run() joins the two around exec(), and install() hands run() to the audio compressor as its
 * settings dialog.
 */
#include "Interface/Preferences/CVAudioCompressionDialog.h"

#include "Capture/CVAudioCompressor.h"
#include "Capture/CVSoundDescription.h"
#include "Platform/Foundation/Localization.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>

namespace {

struct Format {
    const char *title;
    quint32 code;
    quint16 sampleSize;
};

// What our encoders write; sample size is the one each format carries.
const Format Formats[] = {
    {"\u00B5Law 2:1", CVSoundDescription::fourCC("ulaw"), 8},
    {"aLaw 2:1", CVSoundDescription::fourCC("alaw"), 8},
    {"IMA 4:1", CVSoundDescription::fourCC("ima4"), 16},
    {"16-bit Linear", CVSoundDescription::fourCC("twos"), 16},
};

const double Rates[] = {8000, 11025, 22050, 32000, 44100, 48000};

void select(QComboBox *box, const QVariant &value)
{
    // A value that isn't offered falls back to the first entry: a rate of 96000 selects 8000, the
    // first in Rates.
    const int index = box->findData(value);
    box->setCurrentIndex(index >= 0 ? index : 0);
}

} // namespace

CVAudioCompressionDialog::CVAudioCompressionDialog(QWidget *parent)
    : QDialog(parent), m_format(new QComboBox(this)), m_channels(new QComboBox(this)), m_rate(new QComboBox(this))
{
    setWindowTitle(platform::tr("Sound Settings"));
    for (const Format &f : Formats)
        m_format->addItem(QString::fromUtf8(f.title), f.code);
    m_channels->addItem(platform::tr("Mono"), 1);
    m_channels->addItem(platform::tr("Stereo"), 2);
    // Three decimals are enough to show 11025 Hz exactly, as 11.025 with the locale's decimal
    // sign; the item data stays in hertz.
    for (double rate : Rates)
        m_rate->addItem(QStringLiteral("%1 kHz").arg(QLocale().toString(rate / 1000.0, 'f', 3)), rate);
    auto *layout = new QFormLayout(this);
    layout->addRow(platform::tr("Compressor:"), m_format);
    layout->addRow(platform::tr("Channels:"), m_channels);
    layout->addRow(platform::tr("Rate:"), m_rate);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addRow(buttons);
}

void CVAudioCompressionDialog::setSettings(const CVAudioCompressionSettings &settings)
{
    // The incoming sample size is neither shown nor kept; settings() derives it again from the
    // format.
    select(m_format, settings.format);
    select(m_channels, int(settings.channels));
    select(m_rate, settings.sampleRate);
}

CVAudioCompressionSettings CVAudioCompressionDialog::settings() const
{
    CVAudioCompressionSettings s;
    s.format = m_format->currentData().toUInt();
    // Sample size follows the format code, not a control of its own: ima4 gives 16 and ulaw gives
    // 8.
    for (const Format &f : Formats)
        if (f.code == s.format)
            s.sampleSize = f.sampleSize;
    s.channels = quint16(m_channels->currentData().toInt());
    s.sampleRate = m_rate->currentData().toDouble();
    return s;
}

std::optional<CVAudioCompressionSettings> CVAudioCompressionDialog::run(const CVAudioCompressionSettings &settings)
{
    CVAudioCompressionDialog dialog(QApplication::activeWindow());
    dialog.setSettings(settings);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.settings();
}

void CVAudioCompressionDialog::install()
{
    CVAudioCompressor::setSettingsDialog(&CVAudioCompressionDialog::run);
}
