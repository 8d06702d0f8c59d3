#pragma once

#include <QString>

class CVAudioWriter;

// Hears the status texts of a writer finishing its movie.
class CVAudioWriterProgress {
public:
    virtual ~CVAudioWriterProgress();
    virtual void audioWriterProgressChanged(CVAudioWriter *writer, const QString &text) = 0;
};
