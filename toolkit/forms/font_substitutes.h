#pragma once
// The faces the program's windows, printed pages and barcodes name are Windows fonts that
// a Linux machine lacks. Left to fontconfig, "Arial" becomes whatever lookalike the machine
// happens to have (DejaVu Sans here, Nimbus Sans where the URW fonts came with another
// package), so text widths and barcode digits changed with unrelated installs. Each such
// name maps to one face that scripts/install-deps.sh installs (fonts-dejavu-core,
// fonts-thai-tlwg), with a Thai face for the characters the Latin one lacks.
#include <QString>
#include <QStringList>

namespace toolkit::forms {

struct FontSubstitute {
  QStringList families;  // the installed face first, then the Thai face that fills in
  double scale = 1.0;    // factor on the point size for the printed text to come out as large
};

// The substitute for a named face (case-insensitive); a face that is not one of the
// program's Windows names maps to itself at scale 1.
FontSubstitute SubstituteFont(const QString& family);

// Registers every substitute with Qt (QFont::insertSubstitutions), so any QFont naming one
// of these faces draws with the installed one. Done once at start, before the first window
// is made; repeating it changes nothing.
void InstallFontSubstitutes();

// The face the program's windows show their text in: Loma 10 from fonts-thai-tlwg (Thai
// with Latin), else another face of that package. Its line is taller than most faces' (room
// for stacked marks), so a window laid out at another face's metrics cuts or scrolls here:
// the program's start and every test that measures windows set it through this one call.
// False when none of the faces is installed (Qt's default font stays).
bool UseProgramFont();

}  // namespace toolkit::forms
