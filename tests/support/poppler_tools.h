#pragma once
// Test-only: runs the poppler tools (and other command-line readers) on files a test
// wrote, so PDFs are judged by an independent reader.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QString>
#include <QStringList>

namespace vel_testing {

// The tool's standard output; fails the test when it does not finish or fails.
inline QString RunTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  EXPECT_TRUE(p.waitForFinished(120000)) << program.toStdString();
  EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << " " << args.join(' ').toStdString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The "Page size:" of pdfinfo ("612 x 792 pts (letter)").
inline QString PdfPageSize(const QString& path) {
  for (const QString& line : RunTool("pdfinfo", {path}).split('\n'))
    if (line.startsWith("Page size:")) return line.section(':', 1).simplified();
  return {};
}

// pdftotext's text with the Thai marks taken out and no blanks or line breaks: how
// tests compare the text layer of a saved PDF. Saved PDFs draw Thai shaped; a shaping
// font places tone marks, upper and lower vowels with positional glyphs, which the text
// layer gives back as private-use characters (U+F700-U+F71A) or not at all, and the gaps
// they leave make pdftotext break words with blanks or even across lines. What is kept:
// the consonants (the tail-less THO THAN and YO YING glyphs as their consonants), the
// vowels on the line and their order. SARA AM counts as SARA AA. Compare expected texts
// through the same function; whether the marks are drawn is a question for the
// rasterised page (PdfPageImage).
inline QString ThaiBaseText(QString s) {
  s = s.normalized(QString::NormalizationForm_KC);
  QString out;
  for (QChar c : s) {
    const ushort u = c.unicode();
    if (u == 0xF700) out += QChar(0x0E10);
    else if (u == 0xF701) out += QChar(0x0E0D);
    else if (u >= 0xF702 && u <= 0xF71A) continue;
    else if (u == 0x0E31 || (u >= 0x0E34 && u <= 0x0E3A) || (u >= 0x0E47 && u <= 0x0E4E)) continue;
    else if (c.isSpace()) continue;
    else out += c;
  }
  return out;
}

// A page of a PDF rasterised by poppler at dpi, as an image (null when it fails).
inline QImage PdfPageImage(const QString& path, int page, int dpi) {
  QTemporaryDir dir;
  const QString stem = dir.filePath("page");
  RunTool("pdftoppm", {"-r", QString::number(dpi), "-f", QString::number(page), "-l",
                       QString::number(page), "-singlefile", "-png", path, stem});
  return QImage(stem + ".png");
}

}  // namespace vel_testing
