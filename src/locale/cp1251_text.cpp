/*
 * Converts between QString and Windows-1251 bytes, with a new converter for each call so that no
 * state or error carries over.
 */
#include "cp1251_text.h"

#include <QStringDecoder>
#include <QStringEncoder>

QString FromCp1251(std::string_view bytes) {
    QStringDecoder decoder("windows-1251");
    return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string ToCp1251(const QString& text) {
    QStringEncoder encoder("windows-1251");
    QByteArray bytes = encoder.encode(text);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool FitsCp1251(const QString& text) {
    QStringEncoder encoder("windows-1251");
    QByteArray bytes = encoder.encode(text);
    // The zero-byte test also refuses a text that holds U+0000.
    return !encoder.hasError() && !bytes.contains('\0');
}
