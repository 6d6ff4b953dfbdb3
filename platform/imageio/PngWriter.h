#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// A fast PNG encoder for screen images: one fixed row filter, ISA-L's deflate in parallel stripes.
// Opaque images become 8-bit RGB, others 8-bit RGBA. The file records a resolution of
// 72 x scale dots per inch (72 for a scale below 1), so a double-resolution image reads as 144.
namespace kivano::PngWriter {

// Empty for a null image.
QByteArray encode(const QImage& image, double scale);

// Replaces the file at `path` atomically with the PNG (mode 0600); false when it cannot.
bool write(const QImage& image, const QString& path, double scale);

} // namespace kivano::PngWriter
