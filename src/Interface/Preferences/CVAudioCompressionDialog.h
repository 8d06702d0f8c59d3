#pragma once

#include "Capture/CVAudioCompressionSettings.h"

#include <QDialog>

#include <optional>

class QComboBox;

// The sound compression settings the recorder can encode: format, channels
// and sample rate. The capture library shows it through its settings hook.
class CVAudioCompressionDialog : public QDialog {
    Q_OBJECT
public:
    explicit CVAudioCompressionDialog(QWidget *parent = nullptr);

    void setSettings(const CVAudioCompressionSettings &settings);
    CVAudioCompressionSettings settings() const;

    // Runs the dialog loaded with the settings; nothing when cancelled.
    static std::optional<CVAudioCompressionSettings> run(const CVAudioCompressionSettings &settings);
    static void install();

private:
    QComboBox *m_format;
    QComboBox *m_channels;
    QComboBox *m_rate;
};
