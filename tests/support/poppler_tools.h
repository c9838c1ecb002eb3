#pragma once
// Test-only: runs the poppler tools (and other command-line readers) on files a test
// wrote, so PDFs are judged by an independent reader.
#include <gtest/gtest.h>

#include <QProcess>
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

}  // namespace vel_testing
